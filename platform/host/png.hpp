// A picture of colour indices as a PNG: what the hosts save of the screen.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

// Writes width x height colour indices, row by row, as an 8-bit PNG in the
// 16 colours of the palette. False when libpng or the stream failed.
bool WritePng(FILE* out, int width, int height, const uint8_t* pixels,
              const std::array<std::array<uint8_t, 3>, 16>& palette);
