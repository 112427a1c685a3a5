// Delay with the SDL host: how far past its time each wait ends, and the
// CPU the whole process spends per wait. First with no window (Delay needs
// none), then, when DISPLAY is set, as the tick loop runs it: a window open
// and a pixel drawn before every wait, so that presents fall inside waits.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_dir.hpp"
#include "platform/pc/calls.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"

namespace {

int64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

void BM_Delay(benchmark::State& state, unsigned ms, bool window) {
    if (window) OpenWindow();
    std::vector<int64_t> lateNs;
    lateNs.reserve(static_cast<size_t>(state.max_iterations));
    int colour = 1;
    const int64_t cpuBegin = ProcessCpuNs();
    for (auto _ : state) {
        if (window) {
            PutPixel(320, 240, colour);
            colour = colour % 15 + 1;
        }
        const int64_t begin = host::MonotonicNs();
        Delay(ms);
        lateNs.push_back(host::MonotonicNs() - begin - static_cast<int64_t>(ms) * 1'000'000);
    }
    const int64_t cpuNs = ProcessCpuNs() - cpuBegin;
    std::sort(lateNs.begin(), lateNs.end());
    const size_t n = lateNs.size();
    state.counters["err_p50_us"] = static_cast<double>(lateNs[n / 2]) / 1e3;
    state.counters["err_p99_us"] = static_cast<double>(lateNs[std::min(n - 1, n * 99 / 100)]) / 1e3;
    state.counters["err_max_us"] = static_cast<double>(lateNs.back()) / 1e3;
    state.counters["err_min_us"] = static_cast<double>(lateNs.front()) / 1e3;
    state.counters["cpu_us_per_wait"] = static_cast<double>(cpuNs) / static_cast<double>(n) / 1e3;
}

void Register(bool window) {
    // About three seconds each.
    const struct {
        unsigned ms;
        int waits;
    } cases[] = {{1, 3000}, {5, 600}, {10, 300}};
    for (const auto& c : cases) {
        const std::string name = std::string(window ? "DelayTickInWindow/" : "Delay/") + std::to_string(c.ms) + "ms";
        benchmark::RegisterBenchmark(name.c_str(), BM_Delay, c.ms, window)
            ->Iterations(c.waits)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register(false);
    const char* display = std::getenv("DISPLAY");
    if (display && *display) Register(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    host::Shutdown();
    return 0;
}
