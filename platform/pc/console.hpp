// The text console: standard output, and the text screen in the window
// once graphics is closed.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>


#include "platform/pc/run_error.hpp"

void ClrScr();
// Writes code page 437 text; "\n" is a line end. A write that fails stops
// the program with runtime error 101 at the call site.
void WriteConsole(std::string_view text, CallSite site);
inline void WriteLine(std::string_view text, CallSite site) { WriteConsole(std::string(text) + "\n", site); }
// The stop's own lines ("^C", the runtime error): a failure there has
// nowhere left to be told, and the exit code says it all.
void WriteConsole(std::string_view text);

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
