// The picture filtered in software for X11's window surface in fullscreen:
// nearest to a whole step, then linear down to the screen.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

// One pixel of the filtered picture along one axis: it blends picture
// pixels a and b, b by weight/256.
struct Tap {
    int a = 0, b = 0;
    uint32_t weight = 0;
};

std::vector<Tap> columnTaps, lineTaps;
std::vector<uint32_t> across;  // picture rows filtered across, layout.width each
sdl::Layout tapsLayout;
int tapsHeight = 0;

// Each of size pixels takes the picture (source pixels drawn step times
// each) at its own centre, linearly between the two nearest.
void MakeTaps(std::vector<Tap>& taps, int source, int step, int size) {
    taps.resize(static_cast<size_t>(size));
    const int stepped = source * step;
    for (int i = 0; i < size; ++i) {
        const double u = (i + 0.5) * stepped / size - 0.5;
        int at = static_cast<int>(u < 0 ? -1 : u);
        double part = u - at;
        if (at < 0) at = 0, part = 0;
        if (at >= stepped - 1) at = stepped - 1, part = 0;
        Tap& tap = taps[static_cast<size_t>(i)];
        tap.a = at / step;
        tap.b = std::min(at + 1, stepped - 1) / step;
        tap.weight = tap.a == tap.b ? 0 : static_cast<uint32_t>(part * 256 + 0.5);
        if (tap.weight == 0) tap.b = tap.a;
    }
}

// Each 8-bit channel of x and y mixed, y by weight/256.
uint32_t Blend(uint32_t x, uint32_t y, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t rb = (((x & 0xFF00FFu) * keep + (y & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const uint32_t ag = ((x >> 8 & 0xFF00FFu) * keep + (y >> 8 & 0xFF00FFu) * weight) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

namespace sdl {

void DrawFiltered(const uint8_t* image, int height, const Layout& layout, const uint32_t* colours, int first,
                  int last, SDL_Surface* surface, int& firstLine, int& lastLine) {
    const int width = layout.width;
    if (tapsLayout.width != width || tapsLayout.height != layout.height || tapsLayout.step != layout.step ||
        tapsHeight != height) {
        MakeTaps(columnTaps, kScreenWidth, layout.step, width);
        MakeTaps(lineTaps, height, layout.step, layout.height);
        across.assign(static_cast<size_t>(height) * width, 0);
        tapsLayout = layout;
        tapsHeight = height;
        first = 0;
        last = height - 1;
    }
    for (int y = first; y <= last; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * kScreenWidth;
        uint32_t* out = &across[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const Tap& tap = columnTaps[static_cast<size_t>(x)];
            out[x] = Blend(colours[row[tap.a] & 15], colours[row[tap.b] & 15], tap.weight);
        }
    }
    const int lines = std::min(layout.height, surface->h - layout.top);
    const int columns = std::min(width, surface->w - layout.left);
    firstLine = INT_MAX;
    lastLine = -1;
    for (int line = 0; line < lines; ++line) {
        const Tap& tap = lineTaps[static_cast<size_t>(line)];
        if (tap.b < first || tap.a > last) continue;
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<size_t>(layout.top + line) * surface->pitch) +
                    layout.left;
        const uint32_t* upper = &across[static_cast<size_t>(tap.a) * width];
        const uint32_t* lower = &across[static_cast<size_t>(tap.b) * width];
        if (tap.weight == 0) {
            std::memcpy(out, upper, static_cast<size_t>(columns) * 4);
        } else {
            for (int x = 0; x < columns; ++x) out[x] = Blend(upper[x], lower[x], tap.weight);
        }
        firstLine = std::min(firstLine, layout.top + line);
        lastLine = layout.top + line;
    }
    if (lastLine < 0) firstLine = lastLine = layout.top;
}

}  // namespace sdl
