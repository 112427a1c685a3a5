#include "platform/host/png.hpp"

#include <png.h>

#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/shown.hpp"

namespace {

Picture TextScreenPicture() {
    Picture picture{kTextWidth, kTextHeight, {}};
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    DrawTextScreen(picture.pixels.data(), picture.width);
    return picture;
}

}  // namespace

Picture ShownPicture() {
    if (GraphicsOpen()) return {kScreenWidth, kScreenHeight, {Screen().begin(), Screen().end()}};
    if (TextScreenShown()) return TextScreenPicture();
    return {kScreenWidth, kScreenHeight, std::vector<uint8_t>(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0)};
}

// libpng reports errors by longjmp: nothing here changes after the setjmp.
bool WritePng(FILE* out, const Picture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {Palette()[i][0], Palette()[i][1], Palette()[i][2]};
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.pixels.data() + static_cast<size_t>(y) * picture.width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
