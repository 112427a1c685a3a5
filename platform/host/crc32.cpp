/*
 * Builds a 256-entry table at compile time and folds the data through it one byte at a time.
 */
#include "platform/host/crc32.hpp"

#include <array>

namespace {

constexpr auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        table[n] = c;
    }
    return table;
}();

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    // Undoes the inversion at the end of the previous call, so a running CRC picks up where it
    // stopped.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
