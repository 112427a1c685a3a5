// Presenting with the SDL host's own code (sdl::PresentIfDue): palette
// conversion and scaling of the changed rows into the window surface, and
// sending those rows to the X server; on Wayland (DISPLAY unset,
// WAYLAND_DISPLAY set) the same through the SDL renderer. The window's scale
// is the largest that the desktop holds, so a 1024x768 screen gives scale 1
// and 1920x1080 scale 2. Times are what the call takes on the game's thread.
//   FullFrame  every row changed (a cleared or newly drawn page)
//   Tick       four head pixels changed, as a game tick draws them (p50, p99)
//   Unchanged  the page drawn over itself (the settings loop): compared, not presented
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_dir.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

std::string Describe() {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl::Window(), &w, &h);
    const char* path = SDL_GetRenderer(sdl::Window()) ? "renderer " : "window surface ";
    return path + std::to_string(w) + "x" + std::to_string(h) + " scale " + std::to_string(w / kScreenWidth);
}

// Sleeps until a present is allowed again (at most one a display refresh).
void WaitUntilDue() {
    sdl::HandleEvents();
    const int64_t due = sdl::NextPresentNs();
    if (due == INT64_MAX) return;
    const int64_t wait = due - host::MonotonicNs();
    if (wait > 0) {
        const timespec t{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
        nanosleep(&t, nullptr);
    }
}

enum class Change { FullFrame, Tick, Unchanged };

// Counts frames over every run, so that a repetition never draws what is
// on screen already.
int frame = 0;

void BM_Present(benchmark::State& state, Change change) {
    OpenWindow();
    std::vector<double> us;
    state.SetLabel(Describe());
    for (auto _ : state) {
        ++frame;
        switch (change) {
            case Change::FullFrame:
                for (int y = 0; y < kScreenHeight; ++y) {
                    SetColor((y + frame) % 16);
                    Line(0, y, kScreenWidth - 1, y);
                }
                break;
            case Change::Tick:
                // Four heads, each in a row of its own, as in play.
                for (int i = 0; i < 4; ++i) PutPixel(100 + 100 * i, 100 + 60 * i, frame % 2 == 0 ? 10 + i : 0);
                break;
            case Change::Unchanged:
                PutPixel(5, 5, GetPixel(5, 5));
                break;
        }
        WaitUntilDue();
        const auto begin = std::chrono::steady_clock::now();
        sdl::PresentIfDue();
        const auto end = std::chrono::steady_clock::now();
        if (sdl::NextPresentNs() != INT64_MAX) state.SkipWithError("the frame was not taken");
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        us.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        std::fputs("bench_present needs a display (DISPLAY or WAYLAND_DISPLAY)\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    const struct {
        const char* name;
        Change change;
    } cases[] = {{"Present/FullFrame", Change::FullFrame}, {"Present/Tick", Change::Tick},
                 {"Present/Unchanged", Change::Unchanged}};
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(c.name, BM_Present, c.change)
            ->UseManualTime()
            ->Iterations(200)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    host::Shutdown();
    return 0;
}
