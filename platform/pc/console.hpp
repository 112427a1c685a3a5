// The text console: standard output, and the text screen in the window
// once graphics is closed. The game writes to it with WriteConsole
// (calls.hpp).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

void ClrScr();
// The stop's own lines ("^C", the runtime error), in code page 437: a
// failure there has nowhere left to be told, and the exit code says it all.
void WriteStopLine(std::string_view text);

namespace device {
// What a write to the console does besides standard output: the text
// screen, once shown, takes the text, and the last line is kept.
void MirrorConsole(std::string_view text);
}  // namespace device

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
using TextScreen = std::array<std::array<uint8_t, kTextColumns>, kTextRows>;
// The text screen that mirrors the console after CloseGraph.
const TextScreen& TextScreenCells();
bool TextScreenShown();
void ShowTextScreen();
uint64_t TextScreenVersion();
void ResetConsole();
// The last line written to the console (code page 437), for the stop's message box.
std::string LastConsoleLine();
