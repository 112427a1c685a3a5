// A driver file for the SDL driver's tests: the standard palette, and a
// font whose 'A' is a full cell, so a letter's pixels are easy to find.
#pragma once
#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/pc/driver_file.hpp"

inline void WriteTestDriverFile() {
    DriverFile file{};
    const uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) file.palette[i] = {uint8_t(rgb[i] >> 16), uint8_t(rgb[i] >> 8), uint8_t(rgb[i])};
    file.font8['A'].fill(0xFF);
    file.font16['A'].fill(0xFF);
    const std::vector<uint8_t> bytes = EncodeDriverFile(file);
    std::ofstream("EGAVGA.BGI", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
