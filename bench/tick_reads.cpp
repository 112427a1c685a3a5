// Logs every pixel the game code reads over the benchmark's match (its tick
// and steering are built here with logged_reads.hpp) and writes the
// positions for bench_tick, which replays them as the floor of a tick's cost.
//   tick_reads FILE
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/computer_match.hpp"
#include "bench/logged_reads.hpp"
#undef GetPixel  // here, the surface's own

namespace {

struct Read {
    int16_t x, y;
};
std::vector<Read> reads;

}  // namespace

int LoggedGetPixel(int x, int y) {
    reads.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    return GetPixel(x, y);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tick_reads FILE\n", stderr);
        return 2;
    }
    StartComputerMatch();
    uint64_t ticks = 0;
    int64_t ns = 0;
    for (int round = 0; round < kMatchRounds; ++round) ticks += static_cast<uint64_t>(PlayRound(ns));
    const uint64_t count = reads.size();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(&ticks, sizeof ticks, 1, out) != 1 || std::fwrite(&count, sizeof count, 1, out) != 1 ||
        std::fwrite(reads.data(), sizeof(Read), count, out) != count || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("rounds %d, ticks %llu, GetPixel calls %llu, %.1f per tick\n", kMatchRounds,
                static_cast<unsigned long long>(ticks), static_cast<unsigned long long>(count),
                static_cast<double>(count) / static_cast<double>(ticks));
    return 0;
}
