// What a driver shows: the framebuffer while graphics is open, the text
// screen after CloseGraph, black before either.
#pragma once
#include <cstdint>

#include "platform/pc/console.hpp"

enum class Shown { Nothing, Graphics, Text };
Shown CurrentlyShown();
// Grows whenever what is shown changes.
uint64_t ShownVersion(Shown what);

// The text screen as a picture: 80x25 cells of 8x16 glyphs in light grey
// on black, 640x400.
inline constexpr int kTextGlyphHeight = 16;
inline constexpr int kTextWidth = kTextColumns * 8;
inline constexpr int kTextHeight = kTextRows * kTextGlyphHeight;
// Draws it into image, whose rows lie pitch bytes apart.
void DrawTextScreen(uint8_t* image, int pitch);
