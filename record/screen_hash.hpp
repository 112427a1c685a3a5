// What a replay compares at each page and at the stop: the screen, hashed.
#pragma once
#include <cstdint>

// FNV-1a over 64-bit little-endian words of the framebuffer's colour
// indices, row by row; when the text screen shows, then the word 1 and its
// 80x25 cells.
uint64_t ScreenHash();
