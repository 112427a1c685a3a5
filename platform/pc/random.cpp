/*
 * Seeds the shared generator from the clock, or with a caller's value.
 */
#include "platform/pc/calls.hpp"
#include "platform/pc/random.hpp"

using random_state::seed;

void Randomize() {
    uint16_t hour, minute, second, hundredths;
    GetTime(hour, minute, second, hundredths);
    // Each field gets its own byte: 12:34:56.78 gives 0x384E0C22.
    seed = (static_cast<uint32_t>(second) << 24) + (static_cast<uint32_t>(hundredths) << 16) +
           (static_cast<uint32_t>(hour) << 8) + minute;
}

uint32_t RandSeed() { return seed; }
void SetRandSeed(uint32_t s) { seed = s; }
