// Opening and closing the window: a video driver that shows one, the display
// it opens on, and, when none can be had, why, for the player.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/stop.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

SDL_Window* window = nullptr;
bool rendered = false;  // through a renderer, not the window surface

void DestroyWindow() {
    if (rendered) sdl::CloseRenderer();
    if (window) SDL_DestroyWindow(window);  // frees its surface too
    sdl::StopPresenting();
    window = nullptr;
    rendered = false;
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
    TellStopCause("cannot open a window: " + reason);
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

bool WindowOpen() { return window != nullptr; }
SDL_Window* Window() { return window; }

void ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    RedrawWindow();
}

}  // namespace sdl

namespace host {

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
    window = SDL_CreateWindow(sdl::WindowTitle().c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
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
    SDL_ShowWindow(window);
    sdl::StartPresenting(window, rendered);
    return true;
}

void CloseDisplay() {
    if (!window) return;
    DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace host
