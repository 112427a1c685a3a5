// How soon an idle page sees a key, with the SDL host in a real window
// (needs DISPLAY). Another thread pushes a key event (SDL_PushEvent) at a
// random moment; the latency runs from the push to the moment the main
// thread has it:
//   KeyPressedIdle     a bare KeyPressed polling loop (platform/keyboard.cpp
//                      waits up to 2 ms per idle poll), to KeyPressed true;
//   IdlePollCpu        that loop with no key for 3 s: its CPU share;
//   SettingsPageEnter  the real settings page, ENTER, to its return (the rest
//                      of its pass and the key file's write included).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/bench_dir.hpp"
#include "state/game_state.hpp"
#include "platform/pc/calls.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "screens/settings_screen.hpp"

namespace {

int64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// Pushes one key a random 1 to 5 ms after each Arm.
class KeyPusher {
public:
    KeyPusher() : thread_([this] { Run(); }) {}
    ~KeyPusher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void Arm(SDL_Keycode sym, SDL_Scancode scancode) {
        pushedAt_ = 0;
        {
            std::lock_guard lock(mutex_);
            sym_ = sym;
            scancode_ = scancode;
            armed_ = true;
        }
        wake_.notify_one();
    }
    int64_t PushedAt() const { return pushedAt_.load(); }

private:
    void Run() {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pauseUs(1000, 5000);
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return armed_ || stop_; });
            if (stop_) return;
            armed_ = false;
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.state = SDL_PRESSED;
            event.key.windowID = SDL_GetWindowID(sdl::Window());
            event.key.keysym = {scancode_, sym_, 0, 0};
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
            pushedAt_ = host::MonotonicNs();
            SDL_PushEvent(&event);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false, stop_ = false;
    SDL_Keycode sym_ = SDLK_s;
    SDL_Scancode scancode_ = SDL_SCANCODE_S;
    std::atomic<int64_t> pushedAt_{0};
    std::thread thread_;
};

// Waits until the pusher has pushed, so that a latency is never counted
// from a stale time.
int64_t PushTime(const KeyPusher& pusher) {
    int64_t at = 0;
    while ((at = pusher.PushedAt()) == 0) std::this_thread::yield();
    return at;
}

void Report(benchmark::State& state, std::vector<int64_t>& latencyNs) {
    std::sort(latencyNs.begin(), latencyNs.end());
    const size_t n = latencyNs.size();
    state.counters["p50_ms"] = static_cast<double>(latencyNs[n / 2]) / 1e6;
    state.counters["p99_ms"] = static_cast<double>(latencyNs[std::min(n - 1, n * 99 / 100)]) / 1e6;
    state.counters["max_ms"] = static_cast<double>(latencyNs.back()) / 1e6;
}

void BM_KeyPressedIdle(benchmark::State& state) {
    OpenWindow();
    KeyPusher pusher;
    std::vector<int64_t> latencyNs;
    for (auto _ : state) {
        pusher.Arm(SDLK_s, SDL_SCANCODE_S);
        while (!KeyPressed()) {
        }
        latencyNs.push_back(host::MonotonicNs() - PushTime(pusher));
        if (ReadKey() != 's') state.SkipWithError("a wrong key came in");
    }
    Report(state, latencyNs);
}
BENCHMARK(BM_KeyPressedIdle)->Iterations(1000)->Unit(benchmark::kMillisecond);

// The same loop with no key for 3 s: what the idle polls alone cost the
// process, without a page to draw. Idle polls sleep until input comes, so
// a key pushed at the end stops the loop.
void BM_IdlePollCpu(benchmark::State& state) {
    OpenWindow();
    for (auto _ : state) {
        const int64_t cpuBegin = ProcessCpuNs(), begin = host::MonotonicNs();
        std::thread ender([] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.state = SDL_PRESSED;
            event.key.windowID = SDL_GetWindowID(sdl::Window());
            event.key.keysym = {SDL_SCANCODE_S, SDLK_s, 0, 0};
            SDL_PushEvent(&event);
        });
        int64_t polls = 0;
        for (;;) {
            ++polls;
            if (KeyPressed() && ReadKey() == 's') break;
        }
        ender.join();
        const double ns = static_cast<double>(host::MonotonicNs() - begin);
        state.counters["cpu_pct"] = 100.0 * static_cast<double>(ProcessCpuNs() - cpuBegin) / ns;
        state.counters["polls_per_s"] = static_cast<double>(polls) / ns * 1e9;
    }
}
BENCHMARK(BM_IdlePollCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SettingsPageEnter(benchmark::State& state) {
    OpenWindow();
    // The start values of the program.
    settings.soundOn = 'N';
    settings.playerCount = 2;
    settings.level = 1;
    settings.winsToEnd = 5;
    settings.gameSpeed = 2;
    KeyPusher pusher;
    std::vector<int64_t> latencyNs;
    for (auto _ : state) {
        lastKey = 100;
        pusher.Arm(SDLK_RETURN, SDL_SCANCODE_RETURN);
        ShowSettingsScreen();
        const int64_t done = host::MonotonicNs();
        latencyNs.push_back(done - PushTime(pusher));
        if (lastKey != 13) state.SkipWithError("the page ended on another key");
    }
    Report(state, latencyNs);
}
BENCHMARK(BM_SettingsPageEnter)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fputs("bench_input needs an X display (DISPLAY)\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    host::Shutdown();
    return 0;
}
