// What a host shows: the framebuffer while graphics is open, the text
// screen after CloseGraph, black before either.
#pragma once
#include <cstdint>
#include <vector>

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

// Colour indices of the 16-colour palette, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
// What the screen shows, as a picture: the framebuffer (640x480), the text
// screen (640x400), or black (640x480).
Picture ShownPicture();
