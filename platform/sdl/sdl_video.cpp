// The window: the framebuffer, or after CloseGraph the text screen, scaled
// by whole steps with black borders, shown at most once a display refresh.
// On X11 it is drawn into the window's own surface; on every other video
// driver through an SDL renderer (sdl_renderer.cpp).
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
bool rendered = false;           // through a renderer, not the window surface
SDL_Surface* surface = nullptr;  // the window's own, sent to X by changed rows
int64_t frameNs = 1'000'000'000 / 60;
int64_t lastPresentNs = INT64_MIN / 2;
bool redraw = false;  // the window must be drawn whole
bool laidOut = false;
Shown shown = Shown::Nothing;
uint64_t shownVersion = 0;
sdl::Layout layout;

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

// The palette in the window's pixel format (ARGB for a renderer); true
// when it changed.
bool ReadPalette() {
    std::array<uint32_t, 16> next{};
    for (int i = 0; i < 16; ++i) {
        const auto& rgb = Palette()[i];
        next[i] = rendered ? 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2]
                           : SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
    }
    const bool changed = next != colours;
    colours = next;
    return changed;
}

// The software filter blends 8-bit channels of 32-bit pixels.
bool Filterable(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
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
    const int scale = layout.step, left = layout.left, top = layout.top;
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

// Measures the window and lays the picture out in it.
bool LayOut(int height) {
    int width = 0, tall = 0;
    if (rendered) {
        if (!sdl::RendererSize(width, tall)) return false;
    } else {
        surface = SDL_GetWindowSurface(window);  // a new one after every resize
        if (!surface) return false;
        width = surface->w;
        tall = surface->h;
        int realWidth = 0, realHeight = 0;
        if (sdl::RealWindowSize(window, realWidth, realHeight)) {
            width = std::min(width, realWidth);
            tall = std::min(tall, realHeight);
        }
    }
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    layout = sdl::FitPicture(width, tall, height, full);
    if (layout.filtered && !rendered && !Filterable(surface->format))
        layout = sdl::FitPicture(width, tall, height, false);
    ReadRefreshRate();
    laidOut = true;
    return true;
}

// Draws the changed rows into the window surface and sends them to X.
bool PresentSurface(const uint8_t* image, int height, bool whole) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole) SDL_FillRect(surface, nullptr, colours[0]);
    int first = height, last = -1;
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        if (!whole && std::memcmp(image + at, uploaded.data() + at, kScreenWidth) == 0) continue;
        std::memcpy(uploaded.data() + at, image + at, kScreenWidth);
        if (!layout.filtered) DrawRow(image + at, y);
        first = std::min(first, y);
        last = y;
    }
    int firstLine = layout.top + first * layout.step, lastLine = layout.top + (last + 1) * layout.step - 1;
    if (layout.filtered && last >= first)
        sdl::DrawFiltered(image, height, layout, colours.data(), first, last, surface, firstLine, lastLine);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (last >= first) {
        const SDL_Rect rows{layout.left, firstLine, layout.width, lastLine - firstLine + 1};
        SDL_UpdateWindowSurfaceRects(window, &rows, 1);
    } else {
        return false;  // drawn again the same: nothing to send
    }
    return true;
}

// Converts the changed rows for the renderer, which shows the whole picture.
bool PresentRendered(const uint8_t* image, int height, bool whole) {
    int first = height, last = -1;
    for (int y = 0; y < height; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        if (!whole && std::memcmp(image + at, uploaded.data() + at, kScreenWidth) == 0) continue;
        std::memcpy(uploaded.data() + at, image + at, kScreenWidth);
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
    bool whole = redraw || what != shown || !laidOut;
    if (whole && !LayOut(height)) return;
    whole |= ReadPalette();
    const bool sent = rendered ? PresentRendered(image, height, whole) : PresentSurface(image, height, whole);
    shown = what;
    shownVersion = VersionOf(what);
    redraw = false;
    if (sent) lastPresentNs = driver::MonotonicNs();
}

// Presents are spaced a little under a refresh, so that a game drawing at
// the display's own rate is not shown every other frame.
int64_t MinimumSpacing() { return frameNs - frameNs / 16; }

void DestroyWindow() {
    if (rendered) sdl::CloseRenderer();
    if (window) SDL_DestroyWindow(window);  // frees its surface too
    surface = nullptr;
    window = nullptr;
    rendered = false;
    laidOut = false;
}

// Drivers that show nothing: only for whoever names them in SDL_VIDEODRIVER.
bool ShowsNothing(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"})
        if (SDL_strcasecmp(driver, name) == 0) return true;
    return false;
}

bool Asked(const char* driver) {
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (!wanted) return false;
    const std::string list = wanted;
    for (size_t begin = 0; begin <= list.size();) {
        const size_t end = std::min(list.find(',', begin), list.size());
        if (SDL_strcasecmp(list.substr(begin, end - begin).c_str(), driver) == 0) return true;
        begin = end + 1;
    }
    return false;
}

std::string EnvironmentOf(const char* driver) {
    const char* variable = SDL_strcasecmp(driver, "x11") == 0       ? "DISPLAY"
                           : SDL_strcasecmp(driver, "wayland") == 0 ? "WAYLAND_DISPLAY"
                                                                      : nullptr;
    if (!variable) return "";
    const char* value = std::getenv(variable);
    const std::string name = std::string(" (") + variable;
    return value && *value ? name + "=" + value + ")" : name + " unset)";
}

// SDL fell back to a driver that shows nothing. Each driver that shows a
// window, by name: the first that opens after all is taken; otherwise
// their reasons, for the player.
bool OpenVisibleDriver(std::string& reasons) {
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (!ShowsNothing(SDL_GetVideoDriver(i))) drivers.emplace_back(SDL_GetVideoDriver(i));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    for (const std::string& driver : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (opened) return true;
        reasons += (reasons.empty() ? "" : "; ") + std::string(SDL_GetError()) + EnvironmentOf(driver.c_str());
    }
    if (reasons.empty()) reasons = "no video driver that shows a window";
    return false;
}

// A display that cannot be had: SDL's reason on standard error, one line.
bool Refuse(const std::string& reason) {
    std::fprintf(stderr, "vusk: cannot open a window: %s\n", reason.c_str());
    sdl::NoteDisplayFailure(reason.c_str());
    DestroyWindow();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

// Where a new window opens: the display under the pointer, as window
// managers place it.
int PointerDisplay() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const SDL_Point pointer{x, y};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) return i;
    }
    return 0;
}

}  // namespace

namespace sdl {

Layout FitPicture(int width, int height, int pictureHeight, bool fullscreen) {
    Layout fit;
    fit.step = std::max(1, std::min(width / kScreenWidth, height / pictureHeight));
    fit.width = kScreenWidth * fit.step;
    fit.height = pictureHeight * fit.step;
    if (fullscreen && (height - fit.height) * 5 > height) {
        const int tall = std::min(height, width * pictureHeight / kScreenWidth);
        if (tall > fit.height) {
            fit.height = tall;
            fit.width = tall * kScreenWidth / pictureHeight;
            fit.step = (tall + pictureHeight - 1) / pictureHeight;
            fit.filtered = true;
        }
    }
    fit.left = std::max(0, (width - fit.width) / 2);
    fit.top = std::max(0, (height - fit.height) / 2);
    return fit;
}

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
    RedrawWindow();
}

}  // namespace sdl

namespace driver {

bool OpenDisplay() {
    if (window) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Refuse(SDL_GetError());
    std::string reasons;
    if (ShowsNothing(SDL_GetCurrentVideoDriver()) && !Asked(SDL_GetCurrentVideoDriver()) &&
        !OpenVisibleDriver(reasons))
        return Refuse(reasons);
    // Decided once, by the driver SDL picked. 640x480 in 16 colours needs
    // no GPU: on X11 we scale into the window's own shared-memory surface
    // and send only changed rows, a fraction of the time and memory of a
    // GL context. Other drivers have no such surface.
    rendered = SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") != 0;
    if (rendered) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    else SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const int display = PointerDisplay();
    int fit = 1;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        fit = std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
    }
    window = SDL_CreateWindow("VUSK", SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              kScreenWidth * fit, kScreenHeight * fit,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return Refuse(SDL_GetError());
    if (rendered ? !sdl::OpenRenderer(window) : !SDL_GetWindowSurface(window)) return Refuse(SDL_GetError());
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
    sdl::SetWindowIcon(window);
    // The characters of the player's layout come as text (sdl_keys.cpp).
    SDL_StartTextInput();
    // The game takes no mouse input: no pointer over its picture.
    SDL_ShowCursor(SDL_DISABLE);
    shown = Shown::Nothing;
    shownVersion = 0;
    surface = nullptr;
    laidOut = false;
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
