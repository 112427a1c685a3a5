// The picture on the screen and its PNG: what both drivers save.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// Colour indices of the 16-colour palette, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// What the screen shows: the framebuffer (640x480); after CloseGraph the
// text screen, 80x25 cells of 8x16 glyphs in light grey (640x400); before
// either, black.
Picture ShownPicture();

// Writes the picture as an 8-bit palette PNG in the palette's colours.
// False when libpng or the stream failed.
bool WritePng(FILE* out, const Picture& picture);
