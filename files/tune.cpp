#include "files/tune.hpp"

#include <algorithm>
#include <cstring>

#include "files/tune_position.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/dos_file.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"

// Call sites of this file's runtime errors (segment 2A20):
//   0010 tune buffer   0020 open vusk.zsn   0030 read the count
//   0040 read the entries   0050 close
namespace {
constexpr uint16_t kSegment = 0x2A20;
}  // namespace

uint16_t* tuneBuffer = nullptr;
uint16_t tuneLength = 0;
InterruptHandler savedTimerVector = nullptr;

void StartTune() {
    savedTimerVector = GetIntVec(kTimerVector);
    tuneBuffer = static_cast<uint16_t*>(GetMem(kTuneBufferBytes, {kSegment, 0x0010}));
    // Entries the file does not supply stay rests.
    std::memset(tuneBuffer, 0, kTuneBufferBytes);

    DosFile file;
    Assign(file, "vusk.zsn");
    Reset(file, {kSegment, 0x0020});
    uint8_t count[2];
    BlockRead(file, count, sizeof count, {kSegment, 0x0030});
    tuneLength = static_cast<uint16_t>(count[0] | count[1] << 8);

    // No more entries than the buffer holds; a short file is accepted.
    auto* bytes = reinterpret_cast<uint8_t*>(tuneBuffer);
    const size_t wanted = size_t{std::min(tuneLength, kTuneEntries)} * 2;
    const size_t got = BlockReadSome(file, bytes, wanted, {kSegment, 0x0040});
    if (got % 2 != 0) bytes[got - 1] = 0;  // half an entry is no entry
    for (size_t i = 0; i < got / 2; ++i) {
        tuneBuffer[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    Close(file, {kSegment, 0x0050});

    SetIntVec(kTimerVector, &TuneTick);
}

void StopTune() {
    SetIntVec(kTimerVector, savedTimerVector);
    NoSound();
    FreeMem(tuneBuffer, kTuneBufferBytes);
    tuneBuffer = nullptr;
}

void TuneTick() {
    // A pass plays entries 1 to length - 1; the last entry never sounds.
    // The length never names an entry beyond the buffer.
    const uint16_t length = std::min(tuneLength, kTuneEntries);
    if (length < 2 || tuneBuffer == nullptr) {
        NoSound();
        return;
    }
    // A reset to 0 by the round set-up is never lost: if it lands between
    // the load and the store, the step is taken again from 0.
    uint16_t pos = tunePos.load();
    uint16_t next = 0;
    do {
        next = static_cast<uint16_t>(pos + 1);
        if (next == 0 || next >= length) next = 1;  // also a position left from a longer tune
    } while (!tunePos.compare_exchange_weak(pos, next));
    const uint16_t hz = tuneBuffer[next - 1];
    if (hz != 0) Sound(hz);
    else NoSound();
}
