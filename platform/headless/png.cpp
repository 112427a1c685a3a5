#include <cstdio>

#include "platform/headless/headless.hpp"
#include "platform/host/png.hpp"

namespace headless {

bool SavePng(const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = WritePng(out, ShownPicture());
    return std::fclose(out) == 0 && written;
}

}  // namespace headless
