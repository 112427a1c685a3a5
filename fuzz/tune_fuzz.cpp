// The tune loader and player on any vusk.zsn: StartTune, some 70,000 timer
// ticks (more than a 16-bit position can count) with the position put back
// to 0 at points the input chooses, as round set-ups do, then StopTune.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "tests/game_reset.hpp"
#include "files/tune.hpp"
#include "files/tune_position.hpp"
#include "fuzz/fuzz_pc.hpp"
#include "platform/headless/headless.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"

namespace {

constexpr int kTicks = 70'000;

// Entry i (from 1) as the file holds it; 0 where the file ends first.
unsigned Entry(const std::vector<uint8_t>& file, size_t i) {
    if (2 + 2 * i > file.size()) return 0;
    return file[2 * i] | file[2 * i + 1] << 8;
}

// What a stop must leave behind, tune player hooked or not.
void CheckStopped() {
    using fuzz_pc::Check;
    Check(GetIntVec(kTimerVector) == &DefaultTimerHandler, "the vector was not put back");
    Check(!SpeakerOn(), "the speaker still sounds");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::EnterWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_pc::Check;
    const int freeFd = fuzz_pc::LowestFreeFd();
    FuzzedDataProvider input(data, size);
    // The position a tune of an earlier match left, and where rounds begin.
    const auto leftOver = input.ConsumeIntegral<uint16_t>();
    const bool noMemory = input.ConsumeIntegralInRange<int>(0, 31) == 0;
    std::vector<int> restarts(input.ConsumeIntegralInRange<size_t>(0, 12));
    for (int& at : restarts) at = input.ConsumeIntegralInRange<int>(0, kTicks - 1);
    std::sort(restarts.begin(), restarts.end());
    const std::vector<uint8_t> file = input.ConsumeRemainingBytes<uint8_t>();

    headless::Reset();
    ResetGameState();
    tunePos = leftOver;
    if (noMemory) SetHeapLimit(kTuneBufferBytes - 1);
    fuzz_pc::WriteFile("vusk.zsn", file.data(), file.size());

    try {
        StartTune();
    } catch (const headless::HaltException& halt) {
        const int expected = noMemory ? 203 : 100;
        Check(halt.code == expected, "StartTune stopped with another error");
        Check(noMemory || file.size() < 2, "StartTune refused a tune file with its count");
        CheckStopped();
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
        Check(fuzz_pc::LowestFreeFd() == freeFd, "a stop left the tune file open");
        return 0;
    }
    Check(!noMemory && file.size() >= 2, "StartTune went on where it must stop");
    Check(GetIntVec(kTimerVector) == &TuneTick, "TuneTick is not on the vector");
    Check(fuzz_pc::LowestFreeFd() == freeFd, "StartTune left the tune file open");

    // Only the loaded entries are ever played: 1 to N - 1, at most 32,766.
    const unsigned length = std::min<unsigned>(Entry(file, 0), kTuneEntries);
    size_t next = 0;
    uint32_t lastDivisor = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        for (; next < restarts.size() && restarts[next] == tick; ++next) tunePos.store(0);
        FireTimerTick();
        const unsigned pos = tunePos.load();
        if (length < 2) {
            Check(!SpeakerOn(), "a tune without tones sounds");
            continue;
        }
        Check(pos >= 1 && pos < length, "the position left the tune");
        const unsigned hz = Entry(file, pos);
        if (hz == 0) {
            Check(!SpeakerOn(), "a rest sounds");
        } else if (hz > 18) {
            Check(SpeakerOn() && SpeakerDivisor() == kSoundDivisorClock / hz, "the tone is not the entry's");
            lastDivisor = SpeakerDivisor();
        } else if (SpeakerOn()) {
            Check(SpeakerDivisor() == lastDivisor, "a too-low entry changed the tone");
        }
    }

    StopTune();
    CheckStopped();
    Check(HeapInUse() == 0, "StopTune kept the buffer");
    Check(tuneBuffer == nullptr, "StopTune left the buffer named");
    return 0;
}
