// The window: the framebuffer, or after CloseGraph the text screen, scaled
// by whole steps with black borders, shown at most once a display refresh.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/console.hpp"
#include "platform/driver.hpp"
#include "platform/graphics.hpp"
#include "platform/sdl/sdl_driver.hpp"

namespace {

enum class Shown { Nothing, Graphics, Text };

constexpr int kGlyphHeight = 16;
constexpr int kTextHeight = kTextRows * kGlyphHeight;
constexpr uint8_t kTextColour = 7;

SDL_Window* window = nullptr;
SDL_Surface* surface = nullptr;  // the window's own, sent to X by changed rows
int64_t frameNs = 1'000'000'000 / 60;
int64_t lastPresentNs = INT64_MIN / 2;
bool redraw = false;  // the window must be drawn whole
Shown shown = Shown::Nothing;
uint64_t shownVersion = 0;
int scale = 1;
int left = 0;
int top = 0;

// What the window shows, as colour indices, so that only changed rows are drawn.
std::array<uint8_t, kScreenWidth * kScreenHeight> uploaded{};
std::array<uint8_t, kScreenWidth * kScreenHeight> textImage{};
std::array<uint32_t, 16> colours{};

Shown Current() {
    if (GraphicsOpen()) return Shown::Graphics;
    if (TextScreenShown()) return Shown::Text;
    return Shown::Nothing;
}

uint64_t VersionOf(Shown what) {
    switch (what) {
        case Shown::Graphics: return ScreenVersion();
        case Shown::Text: return TextScreenVersion();
        default: return 0;
    }
}

bool Changed() {
    const Shown what = Current();
    return redraw || what != shown || VersionOf(what) != shownVersion;
}

void DrawTextScreen() {
    const TextScreen& cells = TextScreenCells();
    const auto& font = TextFont();
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const auto& glyph = font[cells[row][column]];
            for (int y = 0; y < kGlyphHeight; ++y) {
                uint8_t* line = &textImage[static_cast<size_t>(row * kGlyphHeight + y) * kScreenWidth + column * 8];
                for (int x = 0; x < 8; ++x) line[x] = glyph[y] & (0x80 >> x) ? kTextColour : 0;
            }
        }
    }
}

// The palette in the window's pixel format; true when it changed.
bool ReadPalette() {
    std::array<uint32_t, 16> next{};
    for (int i = 0; i < 16; ++i) {
        const auto& rgb = Palette()[i];
        next[i] = SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
    }
    const bool changed = next != colours;
    colours = next;
    return changed;
}

// The largest whole scale that the window holds, centred with black borders.
void FitScale(int height) {
    scale = std::max(1, std::min(surface->w / kScreenWidth, surface->h / height));
    left = std::max(0, (surface->w - kScreenWidth * scale) / 2);
    top = std::max(0, (surface->h - height * scale) / 2);
}

void ReadRefreshRate() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    frameNs = 1'000'000'000 / (hz > 0 ? hz : 60);
}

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

// Draws picture row y, scaled, into the window surface (cut at its edges).
void DrawRow(const uint8_t* row, int y) {
    const int bytes = surface->format->BytesPerPixel;
    const int firstLine = top + y * scale;
    if (firstLine >= surface->h) return;
    auto* line = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(firstLine) * surface->pitch;
    const int columns = std::min(kScreenWidth * scale, surface->w - left);
    if (bytes == 4 && columns == kScreenWidth * scale) {
        auto* out = reinterpret_cast<uint32_t*>(line) + left;
        if (scale == 1) {
            for (int x = 0; x < kScreenWidth; ++x) out[x] = colours[row[x] & 15];
        } else {
            for (int x = 0; x < kScreenWidth; ++x, out += scale) std::fill_n(out, scale, colours[row[x] & 15]);
        }
    } else {
        for (int x = 0; x < columns; ++x) StorePixel(line + (left + x) * bytes, colours[row[x / scale] & 15], bytes);
    }
    const size_t span = static_cast<size_t>(columns) * bytes;
    for (int k = 1; k < scale && firstLine + k < surface->h; ++k)
        std::memcpy(line + k * surface->pitch + left * bytes, line + left * bytes, span);
}

void Present() {
    const Shown what = Current();
    const uint8_t* image = textImage.data();
    int height = kScreenHeight;
    if (what == Shown::Graphics) {
        image = Screen().data();
    } else if (what == Shown::Text) {
        DrawTextScreen();
        height = kTextHeight;
    } else {
        textImage.fill(0);
    }
    bool whole = redraw || what != shown || !surface;
    if (whole) {
        surface = SDL_GetWindowSurface(window);  // a new one after every resize
        if (!surface) return;
        FitScale(height);
        ReadRefreshRate();
    }
    whole |= ReadPalette();
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole) SDL_FillRect(surface, nullptr, colours[0]);
    int first = height, last = -1;
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        if (!whole && std::memcmp(image + at, uploaded.data() + at, kScreenWidth) == 0) continue;
        std::memcpy(uploaded.data() + at, image + at, kScreenWidth);
        DrawRow(image + at, y);
        first = std::min(first, y);
        last = y;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    shown = what;
    shownVersion = VersionOf(what);
    redraw = false;
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (last >= first) {
        const SDL_Rect rows{left, top + first * scale, kScreenWidth * scale, (last - first + 1) * scale};
        SDL_UpdateWindowSurfaceRects(window, &rows, 1);
    } else {
        return;  // drawn again the same: nothing to send
    }
    lastPresentNs = driver::MonotonicNs();
}

// Presents are spaced a little under a refresh, so that a game drawing at
// the display's own rate is not shown every other frame.
int64_t MinimumSpacing() { return frameNs - frameNs / 16; }

void DestroyWindow() {
    if (window) SDL_DestroyWindow(window);  // frees its surface too
    surface = nullptr;
    window = nullptr;
}

}  // namespace

namespace sdl {

bool WindowOpen() { return window != nullptr; }
SDL_Window* Window() { return window; }

void PresentIfDue() {
    if (!window || !Changed()) return;
    if (driver::MonotonicNs() - lastPresentNs < MinimumSpacing()) return;
    Present();
}

int64_t NextPresentNs() {
    if (!window || !Changed()) return INT64_MAX;
    return lastPresentNs + MinimumSpacing();
}

void RedrawWindow() { redraw = true; }

void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    RedrawWindow();
}

}  // namespace sdl

namespace driver {

bool OpenDisplay() {
    if (window) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // 640x480 in 16 colours needs no GPU: we scale into the window's own
    // shared-memory surface and send only changed rows, which costs a
    // fraction of the time and memory of a GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    int fit = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        fit = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
    }
    window = SDL_CreateWindow("VUSK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * fit,
                              kScreenHeight * fit, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GetWindowSurface(window)) {
        DestroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
    sdl::SetWindowIcon(window);
    // The characters of the player's layout come as text (sdl_keys.cpp).
    SDL_StartTextInput();
    shown = Shown::Nothing;
    shownVersion = 0;
    surface = nullptr;
    SDL_ShowWindow(window);
    sdl::RedrawWindow();
    Present();
    return true;
}

void CloseDisplay() {
    if (!window) return;
    DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace driver
