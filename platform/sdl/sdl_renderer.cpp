// Presenting through an SDL renderer, for every video driver but X11
// (Wayland, KMS/DRM, ...): a streaming texture of the picture that takes
// only the changed rows, drawn with nearest sampling at the layout's whole
// step, or for a filtered layout through a texture at the next whole step
// brought down linearly. Never waits for vsync: the game paces itself.
#include <array>

#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

SDL_Renderer* renderer = nullptr;
SDL_Texture* picture = nullptr;  // 640x480 ARGB, streaming
SDL_Texture* stepped = nullptr;  // the picture at a whole step, for the filter
int steppedWidth = 0, steppedHeight = 0;
std::array<uint32_t, kScreenWidth * kScreenHeight> rows{};

bool MakePicture() {
    picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
    return picture && SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest) == 0;
}

// The target texture for a filtered layout; false when the renderer has none.
bool Stepped(int width, int height) {
    if (stepped && steppedWidth == width && steppedHeight == height) return true;
    if (stepped) SDL_DestroyTexture(stepped);
    stepped = nullptr;
    if (!SDL_RenderTargetSupported(renderer)) return false;
    stepped = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!stepped) return false;
    SDL_SetTextureScaleMode(stepped, SDL_ScaleModeLinear);
    steppedWidth = width;
    steppedHeight = height;
    return true;
}

}  // namespace

namespace sdl {

bool OpenRenderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    for (const Uint32 kind : {SDL_RENDERER_ACCELERATED, SDL_RENDERER_SOFTWARE}) {
        renderer = SDL_CreateRenderer(window, -1, kind);
        if (renderer && MakePicture()) return true;
        CloseRenderer();
    }
    return false;
}

void CloseRenderer() {
    if (stepped) SDL_DestroyTexture(stepped);
    if (picture) SDL_DestroyTexture(picture);
    if (renderer) SDL_DestroyRenderer(renderer);
    stepped = picture = nullptr;
    renderer = nullptr;
}

bool RendererSize(int& width, int& height) {
    return renderer && SDL_GetRendererOutputSize(renderer, &width, &height) == 0 && width > 0 && height > 0;
}

uint32_t* RendererRow(int y) { return &rows[static_cast<size_t>(y) * kScreenWidth]; }

void RenderPicture(int height, const Layout& layout, int first, int last) {
    if (last >= first) {
        const SDL_Rect changed{0, first, kScreenWidth, last - first + 1};
        SDL_UpdateTexture(picture, &changed, RendererRow(first), kScreenWidth * 4);
    }
    // What a present leaves behind is undefined: every frame is drawn whole.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect source{0, 0, kScreenWidth, height};
    const SDL_Rect target{layout.left, layout.top, layout.width, layout.height};
    if (layout.filtered && Stepped(kScreenWidth * layout.step, height * layout.step)) {
        SDL_SetRenderTarget(renderer, stepped);
        SDL_RenderCopy(renderer, picture, &source, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, stepped, nullptr, &target);
    } else {
        SDL_RenderCopy(renderer, picture, &source, &target);
    }
    SDL_RenderPresent(renderer);
}

}  // namespace sdl
