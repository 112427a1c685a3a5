// make_driver <font-8x8.txt> <font-8x16.txt> <out EGAVGA.BGI>
// Turns the fonts' text art (see tools/fontart.py) into the driver file.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/pc/driver_file.hpp"

namespace {

// The 16 EGA/VGA colours.
constexpr uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Ends the process with status 1, so callers need no error path and carry on only with valid data.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    std::cerr << "make_driver: " << where << ": " << message << "\n";
    std::exit(1);
}

// Pads to three digits, so 7 gives "007". The argument must lie in 0 to 999: with a longer number
// the unsigned 3 - size() would wrap round.
std::string Number(int glyph) {
    std::string digits = std::to_string(glyph);
    return std::string(3 - digits.size(), '0') + digits;
}

// Reads 256 blocks of "glyph NNN ..." and `height` rows of 8 '#'/'.',
// in code order, each followed by a blank line or the end. Lines starting
// with '#' between blocks are comments.
template <size_t Height>
void ReadArt(const char* path, std::array<std::array<uint8_t, Height>, 256>& font) {
    std::ifstream in(path);
    if (!in) {
        Fail(path, "cannot open");
    }
    std::string line;
    int number = 0;
    auto where = [&] { return std::string(path) + ":" + std::to_string(number); };
    auto next = [&] {
        ++number;
        return static_cast<bool>(std::getline(in, line));
    };
    int glyphs = 0;
    while (next()) {
        // A leading '#' means a comment only here; inside a glyph the row loop reads it as a lit
        // pixel.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Keeps the index into font at 255 or below.
        if (glyphs == 256) {
            Fail(where(), "more than 256 glyphs");
        }
        // rfind from position 0 tests the prefix only: glyph 65 needs "glyph 065 ", and whatever
        // follows that space is ignored.
        if (line.rfind("glyph " + Number(glyphs) + " ", 0) != 0) {
            Fail(where(), "expected 'glyph " + Number(glyphs) + " ...'");
        }
        for (size_t row = 0; row < Height; ++row) {
            if (!next()) {
                Fail(where(), "file ends inside glyph " + std::to_string(glyphs));
            }
            // The size test below would also reject an empty line, but this one can tell how many
            // rows were found.
            if (line.empty()) {
                Fail(where(), "glyph " + std::to_string(glyphs) + " has only " + std::to_string(row) +
                                  " rows, wanted " + std::to_string(Height));
            }
            if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos) {
                Fail(where(), "expected a row of 8 '#' and '.'");
            }
            uint8_t bits = 0;
            for (char c : line) {
                // The leftmost character ends up in bit 7: "#......#" gives 0x81.
                bits = static_cast<uint8_t>(bits << 1 | (c == '#'));
            }
            font[glyphs][row] = bits;
        }
        // Uses up the separator line. At the end of the file next() fails, which is fine after the
        // last glyph.
        if (next() && !line.empty()) {
            Fail(where(), "glyph " + std::to_string(glyphs) + " has more than " +
                              std::to_string(Height) + " rows");
        }
        ++glyphs;
    }
    if (glyphs != 256) {
        Fail(path, "has " + std::to_string(glyphs) + " glyphs, wanted 256");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_driver <font-8x8.txt> <font-8x16.txt> <out EGAVGA.BGI>\n";
        return 1;
    }
    DriverFile file{};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            file.palette[i][c] = kPalette[i][c];
        }
    }
    // Height is deduced from the array, 8 here and 16 below, so swapped arguments fail on the row
    // count.
    ReadArt(argv[1], file.font8);
    ReadArt(argv[2], file.font16);
    std::vector<uint8_t> bytes = EncodeDriverFile(file);
    // Opened only after both fonts have been read and encoded, so bad art leaves an existing
    // driver file untouched.
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches late write errors, as well as a
    // failed open.
    out.close();
    if (!out) {
        Fail(argv[3], "cannot write");
    }
    return 0;
}
