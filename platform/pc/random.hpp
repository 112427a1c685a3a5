// The run-time's pseudo-random generator.
#pragma once
#include <cstdint>

namespace random_state {
inline uint32_t seed = 0;
}  // namespace random_state

// Inline: the computers draw some five numbers at every step.
inline int Random(int n) {
    uint32_t& seed = random_state::seed;
    seed = seed * 134775813u + 1u;
    if (n <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
}
void Randomize();
uint32_t RandSeed();
void SetRandSeed(uint32_t seed);
