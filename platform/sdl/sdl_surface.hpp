// The X11 window's own surface (sdl_surface.cpp), for the layout and the
// presents. A header apart from sdl_host.hpp: it takes the screen's
// changed rows from graphics.hpp, whose names clash with X11's in sdl_x11.cpp.
#pragma once
#include <array>
#include <cstdint>

#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace sdl {

// The window's surface, asked for again as every resize makes a new one;
// null when it has none.
SDL_Surface* FetchSurface(SDL_Window* window);
// Forgets the surface of a window that closes.
void ForgetSurface();
// A palette colour in the surface's pixel format.
uint32_t SurfaceColour(const std::array<uint8_t, 3>& rgb);
// Draws the changed spans of image (every row when whole) into the surface
// at layout, in colours as SurfaceColour gives them, and sends them to X.
// False when there was nothing to send.
bool PresentSurface(SDL_Window* window, const uint8_t* image, int height, bool whole, const ChangedRows& spans,
                    const Layout& layout, const uint32_t* colours);

}  // namespace sdl
