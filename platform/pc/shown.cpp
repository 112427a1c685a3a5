/*
 * Decides which screen counts as shown and copies it out as palette indices. Open graphics wins
 * over the text screen, and with neither the picture is black. ShownPicture sizes the buffer for
 * the text screen before DrawTextScreen writes into it.
 */
#include "platform/pc/shown.hpp"

#include "platform/pc/graphics.hpp"

namespace {
constexpr uint8_t kTextColour = 7;
}  // namespace

Shown CurrentlyShown() {
    if (GraphicsOpen()) return Shown::Graphics;
    if (TextScreenShown()) return Shown::Text;
    return Shown::Nothing;
}

uint64_t ShownVersion(Shown what) {
    switch (what) {
        case Shown::Graphics: return ScreenVersion();
        case Shown::Text: return TextScreenVersion();
        default: return 0;
    }
}

Picture ShownPicture() {
    Picture picture{kScreenWidth, kScreenHeight, {}};
    switch (CurrentlyShown()) {
        case Shown::Graphics: picture.pixels.assign(Screen().begin(), Screen().end()); break;
        case Shown::Text:
            // The width stays, as both screens are 640 across.
            picture.height = kTextHeight;
            picture.pixels.resize(static_cast<size_t>(kTextWidth) * kTextHeight);
            DrawTextScreen(picture.pixels.data(), kTextWidth);
            break;
        case Shown::Nothing: picture.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0); break;
    }
    return picture;
}

void DrawTextScreen(uint8_t* image, int pitch) {
    const TextScreen& cells = TextScreenCells();
    const auto& font = TextFont();
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const auto& glyph = font[cells[row][column]];
            for (int y = 0; y < kTextGlyphHeight; ++y) {
                // Row 2, column 3, y 5 at pitch 640 starts at 37 * 640 + 24 = 23704.
                uint8_t* line = image + static_cast<size_t>(row * kTextGlyphHeight + y) * pitch + column * 8;
                // Bit 7 is the leftmost pixel; unlit ones are written as 0, so old contents go.
                for (int x = 0; x < 8; ++x) line[x] = glyph[y] & (0x80 >> x) ? kTextColour : 0;
            }
        }
    }
}
