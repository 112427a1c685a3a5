// The game tick on the headless PC: a four-computer match on level 4, and
// beside it the floor of its cost, the same pixel reads alone (positions
// logged by tick_reads over the very same rounds).
//   VUSK_READS=FILE bench_tick
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/computer_match.hpp"
#include "platform/pc/graphics.hpp"

namespace {

struct Read {
    int16_t x, y;
};

struct Trace {
    uint64_t ticks = 0;
    std::vector<Read> reads;
};

// Layout of the file: the tick count, the number of reads, then the reads as raw 4-byte x, y pairs
// in this machine's byte order.
bool LoadTrace(const char* path, Trace& trace) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    uint64_t count = 0;
    bool ok = std::fread(&trace.ticks, sizeof trace.ticks, 1, in) == 1 && std::fread(&count, sizeof count, 1, in) == 1;
    if (ok) {
        trace.reads.resize(count);
        ok = std::fread(trace.reads.data(), sizeof(Read), count, in) == count;
    }
    std::fclose(in);
    return ok;
}

int64_t ReplayNs(const Trace& trace) {
    const auto begin = std::chrono::steady_clock::now();
    int sum = 0;
    for (const Read& r : trace.reads) {
        sum += GetPixel(r.x, r.y);
        // The sum passes through here at each read, so the compiler cannot drop GetPixel calls
        // whose results nobody uses.
        benchmark::DoNotOptimize(sum);
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
}

// One iteration: the whole match, then its reads alone.
void BM_TickAndFloor(benchmark::State& state) {
    // Static, so the repetitions share one load of the file.
    static Trace trace;
    const char* path = std::getenv("VUSK_READS");
    if (trace.reads.empty() && (!path || !LoadTrace(path, trace))) {
        state.SkipWithError("set VUSK_READS to a file written by tick_reads");
        return;
    }
    int64_t tickNs = 0, floorNs = 0;
    uint64_t ticks = 0;
    for (auto _ : state) {
        StartComputerMatch();
        int64_t ns = 0;
        uint64_t played = 0;
        for (int round = 0; round < kMatchRounds; ++round) played += static_cast<uint64_t>(PlayRound(ns));
        // The floor is comparable only when both sides cover the same play, so a different tick
        // count ends the run before any figure is reported.
        if (played != trace.ticks) {
            state.SkipWithError("the match differs from the logged one");
            return;
        }
        floorNs += ReplayNs(trace);
        tickNs += ns;
        ticks += played;
        state.SetIterationTime(static_cast<double>(ns) * 1e-9);
    }
    // Both times are divided by the same ticks: 2,000,000 ns over 1,000 ticks is 2,000 ns a tick,
    // or 500,000 ticks a second; a floor of 500 ns then gives a tick_over_floor of 4.
    const double perTick = static_cast<double>(tickNs) / static_cast<double>(ticks);
    const double floorPerTick = static_cast<double>(floorNs) / static_cast<double>(ticks);
    state.counters["ticks_per_s"] = 1e9 / perTick;
    state.counters["tick_ns"] = perTick;
    state.counters["reads_per_tick"] = static_cast<double>(trace.reads.size()) / static_cast<double>(trace.ticks);
    state.counters["floor_ns"] = floorPerTick;
    state.counters["tick_over_floor"] = perTick / floorPerTick;
}
// Manual time, because only the ticks that PlayRound timed should count, not the match's set-up or
// the replay.
BENCHMARK(BM_TickAndFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
