#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/console.hpp"
#include "platform/graphics.hpp"
#include "platform/headless/headless.hpp"

namespace {

// Renders the text screen with its 8x16 glyphs, light grey on black.
std::vector<uint8_t> TextScreenPixels() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kTextColumns) * 8 * kTextRows * 16, 0);
    const auto& font = TextFont();
    const auto& cells = TextScreenCells();
    const size_t width = kTextColumns * 8;
    for (int r = 0; r < kTextRows; ++r)
        for (int c = 0; c < kTextColumns; ++c)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    if (font[cells[r][c]][y] & (0x80 >> x)) pixels[(r * 16 + y) * width + c * 8 + x] = 7;
    return pixels;
}

// libpng reports errors by longjmp: nothing here changes after the setjmp.
bool WritePng(FILE* out, int width, int height, const uint8_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {Palette()[i][0], Palette()[i][1], Palette()[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

namespace headless {

bool SavePng(const std::string& path) {
    const bool text = TextScreenShown();
    const int width = text ? kTextColumns * 8 : kScreenWidth;
    const int height = text ? kTextRows * 16 : kScreenHeight;
    std::vector<uint8_t> pixels = text ? TextScreenPixels() : std::vector<uint8_t>(Screen().begin(), Screen().end());

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = WritePng(out, width, height, pixels.data());
    return std::fclose(out) == 0 && written;
}

}  // namespace headless
