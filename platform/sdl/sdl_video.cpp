// Presenting: the framebuffer, or after CloseGraph the text screen, drawn
// again where it changed, at most once a display refresh and on a grid of
// refresh periods. It is scaled by whole steps with black borders; in
// fullscreen, where whole steps would leave over a fifth of the height
// unused, as large as the screen holds, drawn at the next whole step and
// brought down by a linear filter (sdl_layout.cpp). On X11 it is drawn
// into the window's own surface (sdl_surface.cpp); on every other video
// driver through an SDL renderer (sdl_renderer.cpp). The window opens in
// sdl_window.cpp.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/sdl_surface.hpp"
#include "platform/pc/shown.hpp"
#include "platform/host/presents.hpp"

namespace {

// The window presented into, from StartPresenting.
SDL_Window* window = nullptr;
bool rendered = false;  // through a renderer, not the window surface
int64_t frameNs = 1'000'000'000 / 60;
int64_t lastPresentNs = 0;
bool redraw = false;  // the window must be drawn whole
bool laidOut = false;
Shown shown = Shown::Nothing;
uint64_t shownVersion = 0;
sdl::Layout layout;

// The text screen as shown, as colour indices, so that only its changed
// rows are drawn; the graphics screen tells its changed rows itself.
std::array<uint8_t, kScreenWidth * kScreenHeight> uploaded{};
std::array<uint8_t, kScreenWidth * kScreenHeight> textImage{};
ChangedRows spans{};
// The palette as mapped to the window's pixels, kept until it changes.
std::array<uint32_t, 16> colours{};
std::array<std::array<uint8_t, 3>, 16> mappedPalette{};
bool paletteMapped = false;
// Presents keep to a grid of refresh periods from the first one: at most
// one a period, each as soon as its period begins.
int64_t gridNs = 0;
bool gridSet = false;
int64_t presentCostNs = 0;  // what a present of a few changes costs, to see whether one fits a wait
bool pictureShown = false;  // the game's picture, not only the opening black
// Another machine's presents are followed: a new picture only when told.
bool onlyWhenTold = false;
void (*presented)() = nullptr;

bool Changed() {
    const Shown what = CurrentlyShown();
    return redraw || what != shown || ShownVersion(what) != shownVersion;
}

// The palette in the window's pixel format (ARGB for a renderer), mapped
// again only when it or the window's surface changed; true when the
// colours changed.
bool MapPalette(bool surfaceChanged) {
    const auto& palette = Palette();
    if (paletteMapped && !surfaceChanged && palette == mappedPalette) return false;
    std::array<uint32_t, 16> next{};
    for (int i = 0; i < 16; ++i) {
        const auto& rgb = palette[i];
        next[i] = rendered ? 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2] : sdl::SurfaceColour(rgb);
    }
    const bool changed = !paletteMapped || next != colours;
    colours = next;
    mappedPalette = palette;
    paletteMapped = true;
    return changed;
}

void ReadRefreshRate() {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    const int64_t period = 1'000'000'000 / (hz > 0 ? hz : 60);
    if (period != frameNs) gridSet = false;
    frameNs = period;
}

// Lays the picture out in the window as it is now, on the display it is on.
bool LayOutAnew(int height) {
    if (!sdl::LayOut(window, rendered, height, layout)) return false;
    ReadRefreshRate();
    laidOut = true;
    return true;
}

// The changed rows of the text screen, found by comparing it with what
// the window shows.
void CompareText(const uint8_t* image, int height) {
    spans.fill({kScreenWidth, -1});
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        if (std::memcmp(image + at, uploaded.data() + at, kScreenWidth) == 0) continue;
        std::memcpy(uploaded.data() + at, image + at, kScreenWidth);
        spans[static_cast<size_t>(y)] = {0, kScreenWidth - 1};
    }
}

// Converts the changed rows for the renderer, which shows the whole picture.
bool PresentRendered(const uint8_t* image, int height, bool whole) {
    int first = height, last = -1;
    for (int y = 0; y < height; ++y) {
        const RowSpan span = spans[static_cast<size_t>(y)];
        if (!whole && span.left > span.right) continue;
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        uint32_t* out = sdl::RendererRow(y);
        for (int x = 0; x < kScreenWidth; ++x) out[x] = colours[image[at + x] & 15];
        first = std::min(first, y);
        last = y;
    }
    if (!whole && last < first) return false;
    sdl::RenderPicture(height, layout, first, last);
    return true;
}

void Present() {
    const int64_t start = host::MonotonicNs();
    const Shown what = CurrentlyShown();
    const uint8_t* image = textImage.data();
    int height = kScreenHeight;
    if (what == Shown::Graphics) {
        image = Screen().data();
    } else if (what == Shown::Text) {
        DrawTextScreen(textImage.data(), kScreenWidth);
        height = kTextHeight;
    } else {
        textImage.fill(0);
    }
    bool whole = redraw || what != shown || !laidOut;
    if (whole && !LayOutAnew(height)) return;
    whole |= MapPalette(whole);
    if (what == Shown::Graphics) {
        if (!TakeChangedRows(spans)) spans.fill({kScreenWidth, -1});
    } else {
        CompareText(image, height);
    }
    const bool sent = rendered ? PresentRendered(image, height, whole)
                               : sdl::PresentSurface(window, image, height, whole, spans, layout, colours.data());
    shown = what;
    shownVersion = ShownVersion(what);
    redraw = false;
    if (!sent) return;
    const int64_t end = host::MonotonicNs();
    if (!gridSet) gridNs = start;
    gridSet = true;
    lastPresentNs = start;
    // A smoothed cost: one slow present does not keep the next ones out of the waits.
    if (!whole) presentCostNs += (end - start - presentCostNs) / 8;
    pictureShown |= what != Shown::Nothing;
    if (presented) presented();
}

// The start of the refresh period after the one of the last present.
int64_t NextSlotNs() {
    if (!gridSet) return INT64_MIN / 2;
    const int64_t since = lastPresentNs - gridNs;
    const int64_t slot = since >= 0 ? since / frameNs : -((-since + frameNs - 1) / frameNs);
    return gridNs + (slot + 1) * frameNs;
}

// What is due without being told: everything, or while following another
// machine only a window to be drawn whole.
bool Due() { return window && (onlyWhenTold ? redraw : Changed()); }

}  // namespace

namespace sdl {

void PresentIfDue() {
    if (!Due()) return;
    if (host::MonotonicNs() < NextSlotNs()) return;
    Present();
}

int64_t NextPresentNs() {
    if (!Due()) return INT64_MAX;
    return NextSlotNs();
}

int64_t PresentCostNs() { return presentCostNs; }

bool PictureShown() { return window && pictureShown; }

void RedrawWindow() { redraw = true; }

void StartPresenting(SDL_Window* opened, bool throughRenderer) {
    window = opened;
    rendered = throughRenderer;
    shown = Shown::Nothing;
    shownVersion = 0;
    ForgetSurface();
    laidOut = false;
    paletteMapped = false;
    gridSet = false;
    pictureShown = false;
    RedrawWindow();
    Present();
    // The opening black starts no refresh period: the game's first picture
    // follows as soon as it is drawn.
    gridSet = false;
}

void StopPresenting() {
    ForgetSurface();
    window = nullptr;
    rendered = false;
    laidOut = false;
}

}  // namespace sdl

namespace host {

void OnPresented(void (*callback)()) { presented = callback; }

void PresentOnlyWhenTold() { onlyWhenTold = true; }

void PresentNow() {
    if (window && Changed()) Present();
}

}  // namespace host
