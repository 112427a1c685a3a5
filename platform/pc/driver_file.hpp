// EGAVGA.BGI: the graphics driver file beside the game. Ours holds what the
// screen needs from it: the 16 colour palette and the 8x8 and 8x16 fonts.
// Layout, little-endian: "VUSKVGA\x1A", uint16 version, 16 x RGB,
// 256 x 8 font rows, 256 x 16 font rows (bit 7 = leftmost pixel),
// then the CRC-32 of everything before it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct DriverFile {
    std::array<std::array<uint8_t, 3>, 16> palette;
    std::array<std::array<uint8_t, 8>, 256> font8;
    std::array<std::array<uint8_t, 16>, 256> font16;
};

inline constexpr uint16_t kDriverFileVersion = 1;
inline constexpr size_t kDriverFileSize = 6206;

// Graphics results for a driver file that cannot be used, negative like
// the BGI's. Each check has its own code so the failure can be told apart.
inline constexpr int kDriverFileMissing = -3;       // absent or unreadable (grFileNotFound)
inline constexpr int kDriverFileBadMagic = -4;      // not our driver (grInvalidDriver)
inline constexpr int kDriverFileShort = -12;        // size is not 6206: cut short or with junk after it
inline constexpr int kDriverFileBadVersion = -18;   // another version (grInvalidVersion)
inline constexpr int kDriverFileBadChecksum = -19;  // CRC-32 does not match: damaged

std::vector<uint8_t> EncodeDriverFile(const DriverFile& file);
// 0 or one of the codes above; out is filled only on success.
int DecodeDriverFile(const uint8_t* data, size_t size, DriverFile& out);
int LoadDriverFile(const char* path, DriverFile& out);
