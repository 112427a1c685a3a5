// What SDL does not tell of an X11 window. Apart from the other files, as
// X11's names (Screen, Window, ...) clash with ours. Xlib is the one SDL
// loaded for its X11 driver, so that the program needs no X11 of its own
// where it runs on Wayland or the console.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/sdl/sdl_host.hpp"

namespace sdl {

namespace {

// The window's X display, asked of SDL once per window (by its id: SDL
// never gives one twice, where a new window may take an old one's address).
Display* DisplayOf(SDL_Window* window) {
    static Uint32 known = 0;
    static Display* display = nullptr;
    if (SDL_GetWindowID(window) != known) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        known = SDL_GetWindowID(window);
        display = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
    }
    return display;
}

}  // namespace

int X11EventFd(SDL_Window* window) {
    Display* display = window ? DisplayOf(window) : nullptr;
    return display ? ConnectionNumber(display) : -1;
}

bool X11EventsQueued(SDL_Window* window) {
    Display* display = window ? DisplayOf(window) : nullptr;
    return display && QLength(display) > 0;
}

bool RealWindowSize(SDL_Window* window, int& width, int& height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    using GetAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
    static const auto getAttributes = [] {
        void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        return xlib ? reinterpret_cast<GetAttributes>(dlsym(xlib, "XGetWindowAttributes")) : nullptr;
    }();
    XWindowAttributes attributes{};
    if (!getAttributes || !getAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

}  // namespace sdl
