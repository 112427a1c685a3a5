// The BIOS keyboard buffer: 15 keystrokes of (character, scan code).
#pragma once
#include <cstdint>

namespace device {
// The game's KeyPressed and ReadKey (calls.hpp) when no tap takes them.
bool KeyPressed();
char ReadKey();
}  // namespace device

// For the hosts: a keystroke arrives. Dropped when the buffer is full.
void PushKey(uint8_t character, uint8_t scan);
// A break (Ctrl-Break, window close, signal); safe from a signal handler.
void RaiseBreak();
bool BreakRaised();
inline constexpr int kKeyBufferSize = 15;
// Forgets every waiting key and break (tests).
void ResetKeyboard();
// For the hosts: no keystroke waits (a break does not count).
bool KeyBufferEmpty();
// For a program that carries the keys elsewhere: the oldest keystroke
// waiting, taken out; false when none waits.
bool TakeKeystroke(uint8_t& character, uint8_t& scan);
