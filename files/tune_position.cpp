/*
 * Holds the tune position, which starts at 0.
 */
#include "files/tune_position.hpp"

std::atomic<uint16_t> tunePos{0};
