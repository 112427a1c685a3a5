// The run-time's pseudo-random generator.
#pragma once
#include <cstdint>

int Random(int n);
void Randomize();
uint32_t RandSeed();
void SetRandSeed(uint32_t seed);
