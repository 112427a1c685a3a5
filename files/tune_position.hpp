// Where the background tune stands: shared by the round set-up and the
// timer-tick tune player, so every access is one atomic 16-bit load or store.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<uint16_t> tunePos;
