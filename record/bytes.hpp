// The numbers of a replay file, as written and read: little-endian
// integers and varints (docs/replay-format.md). The live messages of a
// network match are made of the same.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tape {

inline size_t PutLe(uint8_t* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return static_cast<size_t>(bytes);
}

inline uint64_t GetLe(const uint8_t* in, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{in[i]} << (8 * i);
    return v;
}

// At most 10 bytes.
inline size_t PutVarint(uint8_t* out, uint64_t v) {
    size_t n = 0;
    while (v >= 0x80) {
        out[n++] = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    out[n++] = static_cast<uint8_t>(v);
    return n;
}

// Reads from bytes in memory; every read says whether it fitted.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
    bool Byte(uint8_t& v) {
        if (at == end) return false;
        v = *at++;
        return true;
    }
    bool Le(uint64_t& v, int bytes) {
        if (end - at < bytes) return false;
        v = GetLe(at, bytes);
        at += bytes;
        return true;
    }
    bool Varint(uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = 0;
            if (!Byte(b) || (shift == 63 && b > 1)) return false;
            v |= uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool Done() const { return at == end; }
};

}  // namespace tape
