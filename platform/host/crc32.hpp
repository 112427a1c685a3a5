// The IEEE CRC-32, as zlib computes it: the driver file's checksum and the
// chain of a replay's blocks.
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC of data continued from crc, the CRC of the bytes before it (0 to
// start), so that Crc32(Crc32(0, a), b) is the CRC of a then b.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
