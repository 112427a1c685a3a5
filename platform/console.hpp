// The text console: standard output, and the text screen in the window
// once graphics is closed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

void ClrScr();
// Writes code page 437 text; "\n" is a line end.
void WriteConsole(std::string_view text);
inline void WriteLine(std::string_view text) { WriteConsole(text); WriteConsole("\n"); }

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
