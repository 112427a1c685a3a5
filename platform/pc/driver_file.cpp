/*
 * Packs the palette and the fonts into the fixed layout of the driver file, and unpacks them after
 * checking it. LoadDriverFile only reads the bytes and leaves the checks to DecodeDriverFile,
 * which reports the first one that fails. Encoding and decoding share the offsets below, so a new
 * layout has to change these, the file size and the version together.
 */
#include "platform/pc/driver_file.hpp"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/crc32.hpp"
#include "platform/host/files.hpp"

namespace {

constexpr uint8_t kMagic[8] = {'V', 'U', 'S', 'K', 'V', 'G', 'A', 0x1A};
constexpr size_t kVersionAt = 8;
constexpr size_t kPaletteAt = 10;
constexpr size_t kFont8At = kPaletteAt + 16 * 3;
constexpr size_t kFont16At = kFont8At + 256 * 8;
constexpr size_t kCrcAt = kFont16At + 256 * 16;
// The offsets come to 10, 58, 2106 and 6202, and the 4 bytes of the CRC end at 6206.
static_assert(kCrcAt + 4 == kDriverFileSize);

}  // namespace

std::vector<uint8_t> EncodeDriverFile(const DriverFile& file) {
    std::vector<uint8_t> out(kDriverFileSize);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    out[kVersionAt] = kDriverFileVersion & 0xFF;
    out[kVersionAt + 1] = kDriverFileVersion >> 8;
    std::memcpy(&out[kPaletteAt], file.palette.data(), sizeof file.palette);
    std::memcpy(&out[kFont8At], file.font8.data(), sizeof file.font8);
    std::memcpy(&out[kFont16At], file.font16.data(), sizeof file.font16);
    uint32_t crc = Crc32(0, out.data(), kCrcAt);
    for (int i = 0; i < 4; ++i) {
        out[kCrcAt + i] = (crc >> (8 * i)) & 0xFF;
    }
    return out;
}

int DecodeDriverFile(const uint8_t* data, size_t size, DriverFile& out) {
    // Has to come first, because the later checks read at fixed offsets up to the last byte.
    if (size != kDriverFileSize) {
        return kDriverFileShort;
    }
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        return kDriverFileBadMagic;
    }
    // Tested before the checksum, so damage to these two bytes is reported as another version.
    if ((data[kVersionAt] | data[kVersionAt + 1] << 8) != kDriverFileVersion) {
        return kDriverFileBadVersion;
    }
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift: a byte of 0x80 or more moved up by 24 bits would not fit an
        // int.
        stored |= uint32_t{data[kCrcAt + i]} << (8 * i);
    }
    if (stored != Crc32(0, data, kCrcAt)) {
        return kDriverFileBadChecksum;
    }
    // The arrays hold bytes only, so their layout is the file's.
    static_assert(sizeof out.palette == 16 * 3 && sizeof out.font8 == 256 * 8 &&
                  sizeof out.font16 == 256 * 16);
    std::memcpy(out.palette.data(), &data[kPaletteAt], sizeof out.palette);
    std::memcpy(out.font8.data(), &data[kFont8At], sizeof out.font8);
    std::memcpy(out.font16.data(), &data[kFont16At], sizeof out.font16);
    return 0;
}

int LoadDriverFile(const char* path, DriverFile& out) {
    // Never waits: a pipe with nothing in it now is a file that ends here.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return kDriverFileMissing;
    }
    // One byte more than needed tells a long file from a good one.
    std::vector<uint8_t> data(kDriverFileSize + 1);
    const ssize_t got = ReadNow(fd, data.data(), data.size());
    ::close(fd);
    // An empty file is no read error: it gives 0 bytes and fails the size check instead.
    if (got < 0) {
        return kDriverFileMissing;
    }
    return DecodeDriverFile(data.data(), static_cast<size_t>(got), out);
}
