/*
 * Writes the picture now shown to a PNG file as colour indices with their palette; false when
 * opening, writing or closing fails.
 */
#include <cstdio>

#include "platform/headless/headless.hpp"
#include "platform/host/png.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/shown.hpp"

namespace headless {

bool SavePng(const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const Picture picture = ShownPicture();
    const bool written = WritePng(out, picture.width, picture.height, picture.pixels.data(), Palette());
    // fclose comes first so that the file is closed even after a failed write; its last flush can
    // fail too.
    return std::fclose(out) == 0 && written;
}

}  // namespace headless
