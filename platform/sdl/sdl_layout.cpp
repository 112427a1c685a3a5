// Where the picture goes in the window's drawable pixels: scaled by the
// largest whole step that fits, with black borders; in fullscreen, where
// that leaves over a fifth of the height unused, as large as the screen
// holds, drawn at the next whole step and brought down by a linear filter
// (sdl_filter.cpp on the window surface, the renderer elsewhere).
#include <algorithm>

#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/sdl_surface.hpp"

namespace {

// The software filter blends 8-bit channels of 32-bit pixels.
bool Filterable(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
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

bool LayOut(SDL_Window* window, bool rendered, int height, Layout& layout) {
    int width = 0, tall = 0;
    SDL_Surface* surface = nullptr;
    if (rendered) {
        if (!RendererSize(width, tall)) return false;
    } else {
        surface = FetchSurface(window);
        if (!surface) return false;
        width = surface->w;
        tall = surface->h;
        int realWidth = 0, realHeight = 0;
        if (RealWindowSize(window, realWidth, realHeight)) {
            width = std::min(width, realWidth);
            tall = std::min(tall, realHeight);
        }
    }
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
    layout = FitPicture(width, tall, height, full);
    if (layout.filtered && !rendered && !Filterable(surface->format)) layout = FitPicture(width, tall, height, false);
    return true;
}

}  // namespace sdl
