#include "record/screen_hash.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kPrime = 0x100000001b3ull;
constexpr size_t kBlock = 64;

uint64_t Word(const uint8_t* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The prime's powers in two tables, low and high eight bits of the
// exponent: enough for every word of the screen and the text screen.
constexpr size_t kMostWords = (sizeof(Framebuffer) + sizeof(TextScreen)) / 8 + 1;
using Powers = std::array<uint64_t, 256>;
constexpr Powers PowersOf(uint64_t base) {
    Powers p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * base;
    return p;
}
constexpr Powers kLow = PowersOf(kPrime);
constexpr Powers kHigh = PowersOf(kLow[255] * kPrime);
static_assert(kMostWords < 256 * 256);

uint64_t PrimeToThe(size_t n) { return kLow[n & 255] * kHigh[n >> 8]; }

bool AllZero(const uint8_t* at) {
    uint64_t any = 0;
    for (size_t i = 0; i < kBlock; i += 8) any |= Word(at + i);
    return any == 0;
}

// A zero word only multiplies by the prime, so a run of them (most of a
// mostly black screen) is one multiplication by the prime's power.
void Mix(uint64_t& h, const uint8_t* data, size_t size) {
    size_t zeros = 0, i = 0;
    while (i + 8 <= size) {
        if (i % kBlock == 0 && i + kBlock <= size && AllZero(data + i)) {
            zeros += kBlock / 8;
            i += kBlock;
            continue;
        }
        const uint64_t word = Word(data + i);
        i += 8;
        if (word == 0) {
            ++zeros;
            continue;
        }
        h *= PrimeToThe(zeros);
        zeros = 0;
        h = (h ^ word) * kPrime;
    }
    h *= PrimeToThe(zeros);
}

}  // namespace

uint64_t ScreenHash() {
    uint64_t h = kOffsetBasis;
    Mix(h, Screen().data(), Screen().size());
    if (TextScreenShown()) {
        const uint8_t shown[8] = {1};
        Mix(h, shown, sizeof shown);
        Mix(h, TextScreenCells()[0].data(), sizeof(TextScreen));
    }
    return h;
}
