// The window's icon: an RGBA picture that the build provides.
#include "platform/sdl/sdl_host.hpp"
#include "window_icon.hpp"

namespace sdl {

void SetWindowIcon(SDL_Window* window) {
    // SDL copies the pixels; the surface only lends them.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(kWindowIconRgba), kWindowIconSize,
                                                           kWindowIconSize, 32, kWindowIconSize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace sdl
