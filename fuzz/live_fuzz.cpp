// The live messages on any bytes, as a host and a joiner read them: each
// message (two bytes of length, then the message) is read as what a joiner
// sends and as what a host sends. The records a joiner accepts are played
// live, as they come, through the game on the headless PC, which must end
// in a verdict, never in a crash, a hang or a file touched.
#include <deque>
#include <string>

#include "fuzz/fuzz_pc.hpp"
#include "net/live.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/driver_file.hpp"
#include "platform/headless/headless.hpp"
#include "program/match_loop.hpp"
#include "record/player.hpp"
#include "tests/game_reset.hpp"

namespace {

constexpr int64_t kFramesToPlay = 70 * 60;
constexpr int64_t kTicksToPlay = 20 * 60;
constexpr uint64_t kCallsToPlay = 200'000;

void Quiet(std::string_view) {}

// The pieces arrive one at a time, when the player has nothing left to go on.
std::deque<live::Records> arriving;
std::deque<tape::Record> inbox;
live::Stream stream;
bool damaged = false;

player::Got Arrive(tape::Record& out, uint64_t call) {
    for (;;) {
        if (!inbox.empty()) {
            out = std::move(inbox.front());
            inbox.pop_front();
            return player::Got::kRecord;
        }
        if (stream.done >= call) return player::Got::kNoneUpTo;
        if (arriving.empty() || damaged) return player::Got::kEnd;
        std::vector<tape::Record> records;
        const std::string error = live::Take(stream, arriving.front(), records);
        fuzz_pc::Check(error.find('\n') == std::string::npos, "an error of more than one line");
        damaged = !error.empty();
        arriving.pop_front();
        inbox.insert(inbox.end(), records.begin(), records.end());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::EnterWorkDir();
    const std::vector<uint8_t> driver = EncodeDriverFile(DriverFile{});
    fuzz_pc::WriteFile("EGAVGA.BGI", driver.data(), driver.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using fuzz_pc::Check;
    arriving.clear();
    inbox.clear();
    stream = live::Stream{};
    damaged = false;
    // The records are read once ahead, to keep long plays out.
    live::Stream ahead;
    int64_t frames = 0, ticks = 0;
    uint64_t lastCall = 0;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = input[at] | size_t{input[at + 1]} << 8;
        at += 2;
        if (length > size - at) break;
        const uint8_t* message = input + at;
        at += length;
        // As a host reads a joiner.
        live::Hello hello;
        live::Keys keys;
        if (live::Decode(message, length, hello)) {
            Check(hello.protocol != live::kProtocol || hello.pads <= 4, "a hello with more pads than players");
        }
        if (live::Decode(message, length, keys)) Check(keys.pairs.size() % 2 == 0, "half a keystroke");
        // As a joiner reads the host.
        uint8_t pad = 0;
        uint64_t backlog = 0;
        live::Refusal why{};
        if (live::DecodeWelcome(message, length, pad, backlog)) Check(pad <= 4, "pads for a fifth player");
        if (live::DecodeRefused(message, length, why)) Check(live::RefusalWords(why)[0] != '?', "a refusal unnamed");
        live::Records piece;
        if (!live::Decode(message, length, piece)) continue;
        std::vector<tape::Record> records;
        if (!live::Take(ahead, piece, records).empty()) break;
        for (const tape::Record& r : records) {
            frames += r.kind == tape::kFrames ? r.value : 0;
            ticks += r.kind == tape::kTicks ? r.value : 0;
            lastCall = r.call;
        }
        arriving.push_back(std::move(piece));
    }
    if (frames > kFramesToPlay || ticks > kTicksToPlay || lastCall > kCallsToPlay ||
        ahead.done > kCallsToPlay + lastCall)
        return 0;

    const int freeFd = fuzz_pc::LowestFreeFd();
    headless::Reset();
    ResetGameState();
    player::Options options;
    options.name = "fuzz";
    options.report = &Quiet;
    options.driverDirectory = fuzz_pc::WorkDir().string();
    options.live = true;
    player::Start(&Arrive, std::move(options));
    int code = -1;
    try {
        RunMatchLoop();
    } catch (const headless::HaltException& halt) {
        code = halt.code;
    }
    Check(code == 0 || code == 1, "the live play ended with neither verdict");
    Check(!player::Playing(), "the live play still plays after its verdict");
    headless::Type("x");
    Check(KeyPressed(), "the game's calls do not reach the devices after the verdict");
    Check(fuzz_pc::LowestFreeFd() == freeFd, "a file stayed open");
    Check(!std::filesystem::exists("vusk.cfg") && !std::filesystem::exists("vusk.zsn"), "the live play made a file");
    return 0;
}
