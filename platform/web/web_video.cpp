// The canvas: the framebuffer, or after CloseGraph the text screen, drawn at
// the browser's frame pace when it changed, scaled by whole steps with
// pixelated edges (the page's canvas #screen, 640x480).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/shown.hpp"
#include "platform/web/web_host.hpp"

namespace {

// The text screen's 400 rows sit in the middle of the 480, as in the window.
constexpr int kTextTop = (kScreenHeight - kTextHeight) / 2;

bool canvasOpen = false;
// From a worker: when the last picture went to the page, and how long a
// loop that never waits may leave its picture unshown.
int64_t handedAt = 0;
constexpr int64_t kLongestUnshownNs = 20 * web::kMs;
bool framePending = false;
bool whole = true;
Shown shown = Shown::Nothing;
uint64_t shownVersion = 0;

// What the canvas shows, as colour indices, so only changed rows are drawn.
std::array<uint8_t, kScreenWidth * kScreenHeight> image{};
std::array<uint8_t, kScreenWidth * kScreenHeight> uploaded{};
std::array<uint32_t, kScreenWidth * kScreenHeight> pixels{};  // RGBA for the canvas

bool Changed() {
    const Shown what = CurrentlyShown();
    return whole || what != shown || ShownVersion(what) != shownVersion;
}

uint32_t Rgba(int index) {
    const auto& rgb = Palette()[index & 15];
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFF000000u;
}

}  // namespace

// The canvas is the page's (web_video_page.js).
EM_JS(int, web_open_canvas, (), {
    if (!Module.vuskShared) return vuskPage.openCanvas();
    Module.vuskPage("openCanvas");
    return 1;
});

EM_JS(void, web_request_frame, (), {
    requestAnimationFrame(() => { if (!Module.vuskStopped) Module._web_frame(); });
});

// Columns left..right of count rows from first. On the page they go to the
// canvas; from a worker, into the shared framebuffer under its lock, each
// row's changed columns noted, and the page is asked once to paint them.
EM_JS(void, web_put_rows, (const uint32_t* pixels, int first, int count, int left, int right), {
    const s = Module.vuskShared;
    if (!s) {
        const data = new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4);
        vuskPage.screen.putImageData(new ImageData(data, 640, 480), 0, 0, left, first, right - left + 1, count);
        return;
    }
    const l = s.layout, w = s.words, row = 640 * 4;
    const bytes = s.bytes || (s.bytes = new Uint8Array(s.shared));
    while (Atomics.compareExchange(w, l.frameLock, 0, 1) !== 0) {}
    for (let y = first; y < first + count; ++y) {
        const from = y * row + left * 4, to = y * row + (right + 1) * 4;
        bytes.set(HEAPU8.subarray(pixels + from, pixels + to), l.pixels + from);
        const at = l.frameSpans + 2 * y;
        w[at] = Math.min(w[at], left);
        w[at + 1] = Math.max(w[at + 1], right);
    }
    const ask = w[l.framePosted] === 0;
    w[l.framePosted] = 1;
    Atomics.store(w, l.frameLock, 0);
    if (ask) Module.vuskPage("frame");
});

namespace {

// The graphics screen after itself: only the rows that its writes changed.
void PresentChangedRows() {
    static ChangedRows rows;
    if (!TakeChangedRows(rows)) return;
    const uint8_t* screen = Screen().data();
    int first = -1, left = kScreenWidth, right = -1;
    for (int y = 0; y <= kScreenHeight; ++y) {
        const RowSpan span = y < kScreenHeight ? rows[static_cast<size_t>(y)] : RowSpan{kScreenWidth, -1};
        if (span.left > span.right) {
            // A run of changed rows ends: one rectangle for it.
            if (first >= 0) web_put_rows(pixels.data(), first, y - first, left, right);
            first = -1;
            left = kScreenWidth;
            right = -1;
            continue;
        }
        const size_t at = static_cast<size_t>(y) * kScreenWidth;
        std::memcpy(uploaded.data() + at + span.left, screen + at + span.left, static_cast<size_t>(span.right - span.left + 1));
        for (int x = span.left; x <= span.right; ++x) pixels[at + x] = Rgba(screen[at + x]);
        if (first < 0) first = y;
        left = std::min<int>(left, span.left);
        right = std::max<int>(right, span.right);
    }
}

void Present() {
    const Shown what = CurrentlyShown();
    if (what == Shown::Graphics && shown == Shown::Graphics && !whole) {
        PresentChangedRows();
        shownVersion = ShownVersion(what);
        return;
    }
    static ChangedRows taken;
    TakeChangedRows(taken);  // drawn whole below
    if (what == Shown::Graphics) {
        std::memcpy(image.data(), Screen().data(), image.size());
    } else if (what == Shown::Text) {
        image.fill(0);
        DrawTextScreen(image.data() + static_cast<size_t>(kTextTop) * kScreenWidth, kScreenWidth);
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
    shownVersion = ShownVersion(what);
    whole = false;
    if (last >= first) web_put_rows(pixels.data(), first, last - first + 1, 0, kScreenWidth - 1);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void web_frame() {
    framePending = false;
    if (canvasOpen && Changed()) Present();
}

namespace web {

void ScheduleFrame(bool waiting) {
    // From a worker the picture goes to the shared block: the page paints
    // the latest at its frame.
    if (canvasOpen && InWorker() && Changed()) {
        const int64_t now = host::MonotonicNs();
        if (waiting || now - handedAt > kLongestUnshownNs) {
            handedAt = now;
            Present();
        }
        return;
    }
    if (!canvasOpen || framePending || !Changed()) return;
    framePending = true;
    web_request_frame();
}

void PresentNow() {
    if (canvasOpen && Changed()) Present();
}

}  // namespace web

namespace host {

bool OpenDisplay() {
    if (canvasOpen) return true;
    if (!web_open_canvas()) return false;
    web::ListenToKeys();
    web::ListenToGamepads();
    canvasOpen = true;
    whole = true;
    shown = Shown::Nothing;
    Present();
    return true;
}

// The canvas stays on the page, as the last picture.
void CloseDisplay() { canvasOpen = false; }

}  // namespace host
