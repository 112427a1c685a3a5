#include "record/screen_hash.hpp"

#include <cstddef>
#include <cstring>

#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"

namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kPrime = 0x100000001b3ull;

uint64_t Word(const uint8_t* at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{at[i]} << (8 * i);
    return v;
}

void Mix(uint64_t& h, const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 8 <= size; i += 8) h = (h ^ Word(data + i)) * kPrime;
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
