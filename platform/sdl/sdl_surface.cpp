// The picture on X11: drawn into the window's own shared-memory surface,
// scaled by whole steps (or through sdl_filter.cpp), and sent to X by
// changed rows.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/sdl_surface.hpp"

namespace {

SDL_Surface* surface = nullptr;  // the window's own, sent to X by changed rows
// Several rectangles for rows apart from each other; more than this many
// go as one.
constexpr int kMostRects = 32;

void StorePixel(uint8_t* at, uint32_t colour, int bytes) {
    switch (bytes) {
        case 4: std::memcpy(at, &colour, 4); break;
        case 2: {
            const auto c = static_cast<uint16_t>(colour);
            std::memcpy(at, &c, 2);
            break;
        }
        default: std::memcpy(at, &colour, static_cast<size_t>(bytes)); break;  // 3 bytes, little-endian
    }
}

// Draws columns x0..x1 of picture row y, scaled, into the window surface
// (cut at its edges).
void DrawSpan(const sdl::Layout& layout, const uint32_t* colours, const uint8_t* row, int y, int x0, int x1) {
    const int bytes = surface->format->BytesPerPixel;
    const int scale = layout.step, left = layout.left, top = layout.top;
    const int firstLine = top + y * scale;
    if (firstLine >= surface->h) return;
    auto* line = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(firstLine) * surface->pitch;
    const int begin = x0 * scale, end = std::min((x1 + 1) * scale, surface->w - left);
    if (begin >= end) return;
    if (bytes == 4 && end == (x1 + 1) * scale) {
        auto* out = reinterpret_cast<uint32_t*>(line) + left + begin;
        if (scale == 1) {
            for (int x = x0; x <= x1; ++x) *out++ = colours[row[x] & 15];
        } else {
            for (int x = x0; x <= x1; ++x, out += scale) std::fill_n(out, scale, colours[row[x] & 15]);
        }
    } else {
        for (int x = begin; x < end; ++x) StorePixel(line + (left + x) * bytes, colours[row[x / scale] & 15], bytes);
    }
    const size_t at = static_cast<size_t>(left + begin) * bytes, span = static_cast<size_t>(end - begin) * bytes;
    for (int k = 1; k < scale && firstLine + k < surface->h; ++k) std::memcpy(line + k * surface->pitch + at, line + at, span);
}

// A window rectangle of picture rows y0..y1, columns x0..x1, cut at the surface.
SDL_Rect WindowRect(const sdl::Layout& layout, int x0, int y0, int x1, int y1) {
    const int step = layout.step;
    SDL_Rect r{layout.left + x0 * step, layout.top + y0 * step, (x1 - x0 + 1) * step, (y1 - y0 + 1) * step};
    r.w = std::min(r.w, surface->w - r.x);
    r.h = std::min(r.h, surface->h - r.y);
    return r;
}

}  // namespace

namespace sdl {

SDL_Surface* FetchSurface(SDL_Window* window) {
    surface = SDL_GetWindowSurface(window);
    return surface;
}

void ForgetSurface() { surface = nullptr; }

uint32_t SurfaceColour(const std::array<uint8_t, 3>& rgb) { return SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]); }

// A rectangle for each run of changed rows, so that a tick's few pixels
// send a few pixels, not the rows between them.
bool PresentSurface(SDL_Window* window, const uint8_t* image, int height, bool whole, const ChangedRows& spans,
                    const Layout& layout, const uint32_t* colours) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    std::array<SDL_Rect, kMostRects> rects;
    int count = 0, first = height, last = -1;
    bool many = false;
    if (whole) {
        SDL_FillRect(surface, nullptr, colours[0]);
        first = 0;
        last = height - 1;
        if (!layout.filtered)
            for (int y = 0; y < height; ++y)
                DrawSpan(layout, colours, image + static_cast<size_t>(y) * kScreenWidth, y, 0, kScreenWidth - 1);
    } else {
        int runTop = -1, runLeft = 0, runRight = 0;
        const auto close = [&](int y) {
            if (runTop < 0) return;
            const SDL_Rect rect = WindowRect(layout, runLeft, runTop, runRight, y - 1);
            if (count == kMostRects) many = true;
            else if (rect.w > 0 && rect.h > 0) rects[static_cast<size_t>(count++)] = rect;
            runTop = -1;
        };
        for (int y = 0; y < height; ++y) {
            const RowSpan span = spans[static_cast<size_t>(y)];
            if (span.left > span.right) {
                close(y);
                continue;
            }
            if (!layout.filtered)
                DrawSpan(layout, colours, image + static_cast<size_t>(y) * kScreenWidth, y, span.left, span.right);
            if (runTop < 0) {
                runTop = y;
                runLeft = span.left;
                runRight = span.right;
            } else {
                runLeft = std::min<int>(runLeft, span.left);
                runRight = std::max<int>(runRight, span.right);
            }
            first = std::min(first, y);
            last = y;
        }
        close(height);
    }
    int firstLine = layout.top + first * layout.step, lastLine = layout.top + (last + 1) * layout.step - 1;
    if (layout.filtered && last >= first)
        DrawFiltered(image, height, layout, colours, first, last, surface, firstLine, lastLine);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (last < first || (count == 0 && !many && !layout.filtered)) {
        return false;  // drawn again the same, or outside the window: nothing to send
    } else if (layout.filtered || many) {
        const SDL_Rect rows{layout.left, firstLine, layout.width, std::min(lastLine, surface->h - 1) - firstLine + 1};
        SDL_UpdateWindowSurfaceRects(window, &rows, 1);
    } else {
        SDL_UpdateWindowSurfaceRects(window, rects.data(), count);
    }
    return true;
}

}  // namespace sdl
