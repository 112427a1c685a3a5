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
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int64_t frameNs = 1'000'000'000 / 60;
int64_t lastPresentNs = INT64_MIN / 2;
bool redraw = false;    // the window needs drawing again
bool reupload = true;   // the texture must be written whole
Shown shown = Shown::Nothing;
uint64_t shownVersion = 0;

// What the texture holds, as colour indices, so that only changed rows go up.
std::array<uint8_t, kScreenWidth * kScreenHeight> uploaded{};
std::array<uint8_t, kScreenWidth * kScreenHeight> textImage{};
std::array<uint32_t, kScreenWidth * kScreenHeight> pixels{};
std::array<uint32_t, 16> argb{};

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

void ReadPalette() {
    std::array<uint32_t, 16> next{};
    for (int i = 0; i < 16; ++i) {
        const auto& rgb = Palette()[i];
        next[i] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    if (next != argb) reupload = true;
    argb = next;
}

void FitScale(int height) {
    // Whole steps when the window holds the picture at least once; below
    // that, shrink rather than crop.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_RenderSetLogicalSize(renderer, kScreenWidth, height);
    SDL_RenderSetIntegerScale(renderer, w >= kScreenWidth && h >= height ? SDL_TRUE : SDL_FALSE);
}

void ReadRefreshRate() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    frameNs = 1'000'000'000 / (hz > 0 ? hz : 60);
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
    if (what != shown || redraw) {
        FitScale(height);
        ReadRefreshRate();
        if (what != shown) reupload = true;
    }
    ReadPalette();

    int top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        if (!reupload && std::memcmp(image + at, uploaded.data() + at, kScreenWidth) == 0) continue;
        std::memcpy(uploaded.data() + at, image + at, kScreenWidth);
        for (int x = 0; x < kScreenWidth; ++x) pixels[at + x] = argb[image[at + x] & 15];
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom >= top) {
        const SDL_Rect rows{0, top, kScreenWidth, bottom - top + 1};
        SDL_UpdateTexture(texture, &rows, pixels.data() + static_cast<size_t>(top) * kScreenWidth,
                          kScreenWidth * static_cast<int>(sizeof(uint32_t)));
    }
    reupload = false;
    // A page drawn again the same (the settings screen draws every pass)
    // needs no present.
    const bool same = bottom < top && what == shown && !redraw;
    shown = what;
    shownVersion = VersionOf(what);
    // Checked like a present, so an unchanged page is compared once a refresh, not at every poll.
    lastPresentNs = driver::MonotonicNs();
    if (same) return;

    const SDL_Rect source{0, 0, kScreenWidth, height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, &source, nullptr);
    SDL_RenderPresent(renderer);
    redraw = false;
    lastPresentNs = driver::MonotonicNs();
}

// Presents are spaced a little under a refresh, so that a game drawing at
// the display's own rate is not shown every other frame.
int64_t MinimumSpacing() { return frameNs - frameNs / 16; }

void DestroyWindow() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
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

void RedrawWindow() {
    redraw = true;
    reupload = true;  // a reset renderer may have lost the texture
}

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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    int scale = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
    }
    window = SDL_CreateWindow("VUSK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                              kScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                    kScreenHeight);
    }
    if (!texture) {
        DestroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Shown only now: a renderer may have made the window anew.
    SDL_ShowWindow(window);
    // Keys are read as keys; no input method should take them.
    SDL_StopTextInput();
    shown = Shown::Nothing;
    shownVersion = 0;
    uploaded.fill(0);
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
