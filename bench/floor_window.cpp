// The floor that the game's window is measured against: a 640x480 picture
// of 16 colours drawn into SDL's window surface, as the game draws it, with
// nothing else to do.
//   floor_window idle              draws the page once and blocks in SDL_WaitEvent
//   floor_window tick MS HEADS     wakes every tick (MS ms, 0 for 1 ms), takes the
//                                  events, moves HEADS pixels and shows them once
//                                  a display refresh
//   floor_window refresh MS HEADS  the same picture, woken once a refresh only
//   floor_window present N         N presents of four pixels, one a refresh:
//                                  their time, p50 and p99
// Its window is named like the game's, and its picture has the settings
// page's red title, so that window_probe takes it for the game.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
SDL_Window* window = nullptr;
SDL_Surface* surface = nullptr;
std::array<uint32_t, 16> colours{};
int64_t frameNs = 1'000'000'000 / 60;

int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

void SleepUntil(int64_t ns) {
    const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

void Plot(int x, int y, int colour) {
    auto* row = static_cast<uint32_t*>(surface->pixels) + static_cast<size_t>(y) * (surface->pitch / 4);
    row[x] = colours[colour & 15];
}

// A page of frame lines and text-like rows, the title in light red.
void DrawPage() {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            int c = 0;
            if (y >= 40 && y < 56 && x >= 265 && x < 377) c = (x / 2 + y / 2) % 2 ? 12 : 0;
            else if (y == 113 || y == 455 || x == 5 || x == 635) c = 9;
            else if (y % 10 < 8 && y > 120 && y < 450 && x > 10 && x < 630) c = (x * 7 + y * 3) % 5 == 0 ? 14 : 0;
            Plot(x, y, c);
        }
    SDL_UpdateWindowSurface(window);
}

bool TakeEvents() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
        if (event.type == SDL_QUIT) return false;
    return true;
}

// The heads of the trails, each a pixel a tick, and the rectangles of the
// pixels drawn since the last present.
struct Trails {
    std::vector<SDL_Point> heads;
    std::vector<SDL_Rect> changed;
    explicit Trails(int count) {
        for (int i = 0; i < count; ++i) heads.push_back({20 + 150 * i, 130 + 80 * i});
    }
    void Tick() {
        for (size_t i = 0; i < heads.size(); ++i) {
            SDL_Point& p = heads[i];
            if (++p.x >= kWidth - 10) p = {10, p.y + 1 < kHeight - 30 ? p.y + 1 : 130};
            Plot(p.x, p.y, 10 + static_cast<int>(i));
            changed.push_back({p.x, p.y, 1, 1});
        }
    }
    void Present() {
        if (changed.empty()) return;
        SDL_UpdateWindowSurfaceRects(window, changed.data(), static_cast<int>(changed.size()));
        changed.clear();
    }
};

int Play(bool perTick, int ms, int heads) {
    const int64_t tickNs = (ms > 0 ? ms : 1) * 1'000'000LL;
    Trails trails(heads);
    int64_t tick = Now(), refresh = tick;
    for (;;) {
        if (perTick) {
            tick += tickNs;
            SleepUntil(tick);
            if (!TakeEvents()) return 0;
            trails.Tick();
            if (Now() < refresh) continue;
        } else {
            SleepUntil(refresh);
            if (!TakeEvents()) return 0;
            for (; tick + tickNs <= refresh; tick += tickNs) trails.Tick();
        }
        trails.Present();
        refresh += frameNs * ((Now() - refresh) / frameNs + 1);
    }
}

int Idle() {
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) return 0;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_UpdateWindowSurface(window);
    }
    return 0;
}

int Presents(int count) {
    std::vector<double> us;
    for (int n = 0; n < count; ++n) {
        SleepUntil(Now() + frameNs);
        TakeEvents();
        std::array<SDL_Rect, 4> rects;
        for (int i = 0; i < 4; ++i) {
            rects[static_cast<size_t>(i)] = {100 + 100 * i, 100 + 60 * i, 1, 1};
            Plot(100 + 100 * i, 100 + 60 * i, n % 2 ? 10 + i : 0);
        }
        const int64_t begin = Now();
        SDL_UpdateWindowSurfaceRects(window, rects.data(), 4);
        us.push_back(static_cast<double>(Now() - begin) / 1e3);
    }
    std::sort(us.begin(), us.end());
    std::printf("floor_present count %d p50_us %.1f p99_us %.1f\n", count, us[us.size() / 2], us[us.size() * 99 / 100]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "idle";
    const int a = argc > 2 ? std::atoi(argv[2]) : 0, b = argc > 3 ? std::atoi(argv[3]) : 4;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::fprintf(stderr, "floor_window: %s\n", SDL_GetError()), 1;
    window = SDL_CreateWindow("VUSK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
    surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) return std::fprintf(stderr, "floor_window: no surface\n"), 1;
    for (int i = 0; i < 16; ++i)
        colours[static_cast<size_t>(i)] = SDL_MapRGB(surface->format, kPalette[i] >> 16, kPalette[i] >> 8 & 255, kPalette[i] & 255);
    SDL_DisplayMode display{};
    if (SDL_GetCurrentDisplayMode(0, &display) == 0 && display.refresh_rate > 0) frameNs = 1'000'000'000 / display.refresh_rate;
    DrawPage();
    if (mode == "idle") return Idle();
    if (mode == "tick" || mode == "refresh") return Play(mode == "tick", a, b);
    if (mode == "present") return Presents(a > 0 ? a : 200);
    std::fprintf(stderr, "usage: floor_window idle | tick MS HEADS | refresh MS HEADS | present N\n");
    return 2;
}
