// Writes the tune file vusk.zsn from readable notes (data/tune.txt):
//   make_tune tune.txt vusk.zsn
// Each note of n ticks becomes n equal entries. The player never sounds the
// last entry of a file, so one rest more is written after the tune.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The note's frequency in Hz, 0 for a rest, -1 when it is not a note.
int Frequency(const std::string& name) {
    if (name == "R") return 0;
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return -1;
    int semitone = kSemitone[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#') ++semitone, ++at;
    else if (name[at] == 'b') --semitone, ++at;
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return -1;
    const int midi = 12 * (name[at] - '0' + 1) + semitone;
    return static_cast<int>(std::lround(440.0 * std::pow(2.0, (midi - 69) / 12.0)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_tune tune.txt vusk.zsn\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "make_tune: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<uint16_t> entries;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string name;
        int ticks = 0;
        if (!(fields >> name) || name[0] == '#') continue;  // blank or comment
        const int hz = Frequency(name);
        std::string rest;
        if (hz < 0 || !(fields >> ticks) || ticks < 1 || (fields >> rest)) {
            std::cerr << argv[1] << ":" << number << ": expected a note (E5, F#4, Bb3 or R) and its ticks\n";
            return 1;
        }
        entries.insert(entries.end(), static_cast<size_t>(ticks), static_cast<uint16_t>(hz));
    }
    entries.push_back(0);  // never sounds
    if (entries.size() < 2 || entries.size() > 32767) {
        std::cerr << "make_tune: a tune of " << entries.size() - 1 << " ticks does not fit\n";
        return 1;
    }

    std::vector<uint8_t> bytes;
    auto put = [&bytes](size_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
    };
    put(entries.size());
    for (uint16_t e : entries) put(e);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "make_tune: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
