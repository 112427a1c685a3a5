#include "platform/pc/calls.hpp"
#include "platform/pc/random.hpp"


namespace {
uint32_t seed = 0;
}

int Random(int n) {
    seed = seed * 134775813u + 1u;
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
}

void Randomize() {
    uint16_t hour, minute, second, hundredths;
    GetTime(hour, minute, second, hundredths);
    seed = (static_cast<uint32_t>(second) << 24) + (static_cast<uint32_t>(hundredths) << 16) +
           (static_cast<uint32_t>(hour) << 8) + minute;
}

uint32_t RandSeed() { return seed; }
void SetRandSeed(uint32_t s) { seed = s; }
