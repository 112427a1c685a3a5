// The replay reader on any bytes; what it accepts is played through the
// game on the headless PC, which must end in a verdict (a halt), never in a
// crash, a hang or a file touched. Replays of more than a minute of game time
// (or of many calls) are only read: playing them is no more than slower.
#include <cstring>
#include <string>

#include "fuzz/fuzz_play.hpp"

using fuzz_pc::kCallsToPlay, fuzz_pc::kFramesToPlay, fuzz_pc::kTicksToPlay;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::EnterPlayDir();
    return 0;
}

// Checksums stop nearly every mutation at the door: inputs that begin with
// an odd byte are the records of one block, wrapped in a good header and
// checksum, so that the records and the player see them.
static std::vector<uint8_t> AsFile(const uint8_t* data, size_t size) {
    if (size == 0 || data[0] % 2 == 0) return {data, data + size};
    std::vector<uint8_t> file(300);
    uint32_t crc = 0;
    file.resize(tape::EncodeHeader(file.data(), file.size(), crc));
    const size_t length = size - 1;
    const size_t at = file.size();
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
    file.insert(file.end(), data + 1, data + size);
    crc = Crc32(crc, file.data() + at, 4 + length);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return file;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    using fuzz_pc::Check;
    const std::vector<uint8_t> file = AsFile(input, inputSize);
    tape::Tape tape;
    const std::string error = tape::Read(file.data(), file.size(), tape);
    Check(error.find('\n') == std::string::npos, "an error of more than one line");
    if (!error.empty()) {
        Check(tape.records.empty() || error.rfind("damaged", 0) == 0 || error.rfind("cut short", 0) == 0,
              "records kept from a replay of another version");
        return 0;
    }
    int64_t frames = 0, ticks = 0;
    for (const auto& r : tape.records) {
        if (r.kind == tape::kFrames) frames += r.value;
        if (r.kind == tape::kTicks) ticks += r.value;
    }
    if (frames > kFramesToPlay || ticks > kTicksToPlay) return 0;
    if (!tape.records.empty() && tape.records.back().call > kCallsToPlay) return 0;

    fuzz_pc::PlayToVerdict([&](player::Options options) { player::Start(std::move(tape), std::move(options)); });
    return 0;
}
