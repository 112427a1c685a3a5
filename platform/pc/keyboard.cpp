#include "platform/pc/keyboard.hpp"

#include <array>
#include <atomic>

#include "platform/pc/console.hpp"
#include "platform/pc/idle.hpp"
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

bool TakeKeystroke(uint8_t& character, uint8_t& scan) {
    if (head == tail) return false;
    character = ring[head].character;
    scan = ring[head].scan;
    head = (head + 1) % ring.size();
    return true;
}

bool device::KeyPressed() {
    // A poll also takes the host's input in; whether it sleeps for it is
    // the idle rule's.
    if (!Waiting()) idle::PollEmpty();
    const bool pressed = Waiting();
    idle::Polled(pressed);
    return pressed;
}

char device::ReadKey() {
    idle::Waited();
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
        idle::AwaitKey();
    }
}

void ResetKeyboard() {
    head = tail = 0;
    pendingScan = -1;
    breakRaised = false;
    idle::Reset();
}
