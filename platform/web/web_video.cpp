// The canvas: the framebuffer, or after CloseGraph the text screen, drawn at
// the browser's frame pace when it changed, scaled by whole steps with
// pixelated edges (the page's canvas #screen, 640x480).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/console.hpp"
#include "platform/driver.hpp"
#include "platform/graphics.hpp"
#include "platform/web/web_driver.hpp"

namespace {

enum class Shown { Nothing, Graphics, Text };

constexpr int kGlyphHeight = 16;
constexpr int kTextHeight = kTextRows * kGlyphHeight;
// The text screen's 400 rows sit in the middle of the 480, as in the window.
constexpr int kTextTop = (kScreenHeight - kTextHeight) / 2;
constexpr uint8_t kTextColour = 7;

bool canvasOpen = false;
bool framePending = false;
bool whole = true;
Shown shown = Shown::Nothing;
uint64_t shownVersion = 0;

// What the canvas shows, as colour indices, so only changed rows are drawn.
std::array<uint8_t, kScreenWidth * kScreenHeight> image{};
std::array<uint8_t, kScreenWidth * kScreenHeight> uploaded{};
std::array<uint32_t, kScreenWidth * kScreenHeight> pixels{};  // RGBA for the canvas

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
    return whole || what != shown || VersionOf(what) != shownVersion;
}

void DrawTextScreen() {
    image.fill(0);
    const TextScreen& cells = TextScreenCells();
    const auto& font = TextFont();
    for (int row = 0; row < kTextRows; ++row) {
        for (int column = 0; column < kTextColumns; ++column) {
            const auto& glyph = font[cells[row][column]];
            for (int y = 0; y < kGlyphHeight; ++y) {
                uint8_t* line = &image[static_cast<size_t>(kTextTop + row * kGlyphHeight + y) * kScreenWidth + column * 8];
                for (int x = 0; x < 8; ++x) line[x] = glyph[y] & (0x80 >> x) ? kTextColour : 0;
            }
        }
    }
}

uint32_t Rgba(int index) {
    const auto& rgb = Palette()[index & 15];
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFF000000u;
}

}  // namespace

EM_JS(int, web_open_canvas, (), {
    const canvas = document.getElementById("screen");
    if (!canvas || !canvas.getContext) return 0;
    Module.vuskScreen = canvas.getContext("2d", {alpha: false});
    // The largest whole step of device pixels that the window holds.
    const fit = () => {
        const ratio = window.devicePixelRatio || 1;
        const room = canvas.parentElement ? canvas.parentElement.clientWidth : window.innerWidth;
        const step = Math.max(1, Math.floor(Math.min(room * ratio / 640, (window.innerHeight - 48) * ratio / 480)));
        canvas.style.width = (640 * step / ratio) + "px";
        canvas.style.height = (480 * step / ratio) + "px";
    };
    fit();
    window.addEventListener("resize", fit);
    return 1;
});

EM_JS(void, web_request_frame, (), {
    requestAnimationFrame(() => { if (!Module.vuskStopped) Module._web_frame(); });
});

EM_JS(void, web_put_rows, (const uint32_t* pixels, int first, int count), {
    const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4);
    Module.vuskScreen.putImageData(new ImageData(data, 640, 480), 0, 0, 0, first, 640, count);
    // A test may watch the frames.
    if (window.__vuskFrameHook) window.__vuskFrameHook();
});

namespace {

void Present() {
    const Shown what = Current();
    if (what == Shown::Graphics) {
        std::memcpy(image.data(), Screen().data(), image.size());
    } else if (what == Shown::Text) {
        DrawTextScreen();
    } else {
        image.fill(0);
    }
    int first = kScreenHeight, last = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        if (!whole && std::memcmp(image.data() + at, uploaded.data() + at, kScreenWidth) == 0) continue;
        std::memcpy(uploaded.data() + at, image.data() + at, kScreenWidth);
        for (int x = 0; x < kScreenWidth; ++x) pixels[at + x] = Rgba(image[at + x]);
        first = std::min(first, y);
        last = y;
    }
    shown = what;
    shownVersion = VersionOf(what);
    whole = false;
    if (last >= first) web_put_rows(pixels.data(), first, last - first + 1);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void web_frame() {
    framePending = false;
    if (canvasOpen && Changed()) Present();
}

namespace web {

void ScheduleFrame() {
    if (!canvasOpen || framePending || !Changed()) return;
    framePending = true;
    web_request_frame();
}

void PresentNow() {
    if (canvasOpen && Changed()) Present();
}

}  // namespace web

namespace driver {

bool OpenDisplay() {
    if (canvasOpen) return true;
    if (!web_open_canvas()) return false;
    web::ListenToKeys();
    canvasOpen = true;
    whole = true;
    shown = Shown::Nothing;
    Present();
    return true;
}

// The canvas stays on the page, as the last picture.
void CloseDisplay() { canvasOpen = false; }

}  // namespace driver
