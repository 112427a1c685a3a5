// The live messages on any bytes, as a host and a joiner read them: each
// message (two bytes of length, then the message) is read as what a joiner
// sends and as what a host sends. The records a joiner accepts are played
// live, as they come, through the game on the headless PC, which must end
// in a verdict, never in a crash, a hang or a file touched.
#include <deque>
#include <string>

#include "fuzz/fuzz_play.hpp"
#include "net/live.hpp"
#include "tests/live_arrivals.hpp"

using fuzz_pc::kCallsToPlay, fuzz_pc::kFramesToPlay, fuzz_pc::kTicksToPlay;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::EnterPlayDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    using fuzz_pc::Check;
    // The records are read once ahead, to keep long plays out.
    live::Stream ahead;
    std::deque<live::Records> coming;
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
        live::Pads pads;
        if (live::Decode(message, length, hello)) {
            Check(hello.protocol != live::kProtocol || hello.role <= live::kWatcher, "a hello of no role");
        }
        if (live::Decode(message, length, keys)) Check(keys.pairs.size() % 2 == 0, "half a keystroke");
        if (live::Decode(message, length, pads)) {
            for (const live::PadMove& m : pads.moves) Check(m.pad >= 1 && m.pad <= 4, "a move of a fifth pad");
        }
        // As a joiner reads the host.
        uint64_t backlog = 0;
        live::Refusal why{};
        live::DecodeWelcome(message, length, backlog);  // read only: it says nothing to check
        if (live::DecodeRefused(message, length, why)) Check(live::RefusalWords(why)[0] != '?', "a refusal unnamed");
        live::Records piece;
        if (!live::Decode(message, length, piece)) continue;
        std::vector<tape::Record> records;
        if (const std::string error = live::Take(ahead, piece, records); !error.empty()) {
            Check(error.find('\n') == std::string::npos, "an error of more than one line");
            break;
        }
        for (const tape::Record& r : records) {
            frames += r.kind == tape::kFrames ? r.value : 0;
            ticks += r.kind == tape::kTicks ? r.value : 0;
            lastCall = r.call;
        }
        coming.push_back(std::move(piece));
    }
    if (frames > kFramesToPlay || ticks > kTicksToPlay || lastCall > kCallsToPlay ||
        ahead.done > kCallsToPlay + lastCall)
        return 0;

    arrivals::Expect(std::move(coming));
    fuzz_pc::PlayToVerdict([](player::Options options) {
        options.live = true;
        player::Start(&arrivals::Next, std::move(options));
    });
    return 0;
}
