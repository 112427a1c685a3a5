// Screen regions, and what a region looks like with only given texts drawn
// on black, for comparing the game's drawing pixel by pixel.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/pc/calls.hpp"
#include "platform/pc/graphics.hpp"

struct Rect {
    int x1, y1, x2, y2;  // inclusive
};

struct Text {
    int x, y;
    std::string_view text;
    int colour;
};

inline std::vector<uint8_t> Region(Rect r) {
    std::vector<uint8_t> out;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) out.push_back(static_cast<uint8_t>(GetPixel(x, y)));
    return out;
}

// Draws the texts alone on a blank screen, takes the region, and puts the
// screen back as it was; leaves text size 1, as the game does.
inline std::vector<uint8_t> Drawn(Rect r, const std::vector<Text>& texts, int size = 1) {
    const Framebuffer saved = Screen();
    ClearDevice();
    SetTextStyle(0, 0, size);
    for (const Text& t : texts) {
        SetColor(t.colour);
        OutTextXY(t.x, t.y, t.text);
    }
    SetTextStyle(0, 0, 1);
    std::vector<uint8_t> out = Region(r);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) PutPixel(x, y, saved[static_cast<size_t>(y) * kScreenWidth + x]);
    return out;
}
