#include "platform/pc/keyboard.hpp"

#include <array>
#include <atomic>

#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/stop.hpp"

namespace {

struct Keystroke {
    uint8_t character;
    uint8_t scan;
};

// A ring like the BIOS's: one slot stays free, so 16 slots hold 15 keys.
std::array<Keystroke, kKeyBufferSize + 1> ring{};
unsigned head = 0;
unsigned tail = 0;
// The scan code that ReadKey owes after handing out a 0.
int pendingScan = -1;
std::atomic<bool> breakRaised{false};
// The last call of note was an empty KeyPressed, and the screen then had
// this version: the next empty one with nothing between is a polling loop.
bool emptyPollBefore = false;
uint64_t emptyPollVersion = 0;

// How long an idle poll may wait where the driver cannot sleep until the
// next event (or the loop may be waiting for a time); the first input
// event ends it, so it costs no key latency.
constexpr int64_t kIdleWaitNs = 8'000'000;
constexpr int64_t kReadSliceNs = 20'000'000;

bool Waiting() { return head != tail || pendingScan >= 0 || breakRaised.load(); }

[[noreturn]] void Break() {
    breakRaised = false;
    WriteStopLine("^C\n");
    Halt(255);
}

}  // namespace

void PushKey(uint8_t character, uint8_t scan) {
    const unsigned next = (tail + 1) % ring.size();
    if (next == head) return;  // full: the key is lost, as on the PC
    ring[tail] = {character, scan};
    tail = next;
}

void RaiseBreak() { breakRaised.store(true); }
bool KeyBufferEmpty() { return head == tail && pendingScan < 0; }
bool BreakRaised() { return breakRaised.load(); }

bool device::KeyPressed() {
    const bool delayed = TakeDelayedSinceKeyPressed();
    const bool clockRead = TakeClockReadSinceKeyPressed();
    if (Waiting()) {
        emptyPollBefore = false;
        return true;
    }
    // Only a loop that polls and polls again, nothing drawn and no wait or
    // read between (the settings page), may sleep for the next event
    // instead of burning a core; a tick never waits for a key. Its screen
    // cannot change without an event, so the wait needs no end, unless the
    // loop reads the clock: then it may be waiting for a time.
    const bool pollingLoop = emptyPollBefore && !delayed && ScreenVersion() == emptyPollVersion;
    if (pollingLoop) {
        const int64_t cap = host::MonotonicNs() + kIdleWaitNs;
        if (clockRead) host::WaitForInput(cap);
        else host::WaitIdle(cap);
    } else {
        host::Poll();
    }
    emptyPollBefore = !Waiting();
    emptyPollVersion = ScreenVersion();
    return !emptyPollBefore;
}

char device::ReadKey() {
    emptyPollBefore = false;
    for (;;) {
        if (breakRaised.load()) Break();
        if (pendingScan >= 0) {
            const char scan = static_cast<char>(pendingScan);
            pendingScan = -1;
            return scan;
        }
        if (head != tail) {
            const Keystroke key = ring[head];
            head = (head + 1) % ring.size();
            if (key.character == 0) pendingScan = key.scan;
            return static_cast<char>(key.character);
        }
        host::WaitIdle(host::MonotonicNs() + kReadSliceNs);
    }
}

void ResetKeyboard() {
    head = tail = 0;
    pendingScan = -1;
    breakRaised = false;
    emptyPollBefore = false;
}
