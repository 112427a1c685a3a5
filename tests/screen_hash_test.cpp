// The screen's hash is stored in every replay: whatever shortcut computes
// it, it must stay the plain word-by-word FNV-1a the files were written with.
#include <cstddef>
#include <cstdint>
#include <random>

#include "platform/pc/console.hpp"
#include "record/screen_hash.hpp"
#include "tests/pc_fixture.hpp"

namespace {

uint64_t Plain(uint64_t h, const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t word = 0;
        for (int k = 0; k < 8; ++k) word |= uint64_t{data[i + static_cast<size_t>(k)]} << (8 * k);
        h = (h ^ word) * 0x100000001b3ull;
    }
    return h;
}

uint64_t PlainScreenHash() {
    uint64_t h = Plain(0xcbf29ce484222325ull, Screen().data(), Screen().size());
    if (TextScreenShown()) {
        const uint8_t shown[8] = {1};
        h = Plain(h, shown, sizeof shown);
        h = Plain(h, TextScreenCells()[0].data(), sizeof(TextScreen));
    }
    return h;
}

class ScreenHashTest : public PcTest {};

TEST_F(ScreenHashTest, IsThePlainHashOfWhatTheScreenHolds) {
    OpenGraphics();
    EXPECT_EQ(ScreenHash(), PlainScreenHash()) << "a black screen";
    // Lit pixels at the edges of a word and of a run of words, alone and together.
    const int offsets[] = {0, 7, 8, 63, 64, 65, 127, 640 * 240 + 5, 640 * 480 - 8, 640 * 480 - 1};
    for (int at : offsets) {
        ClearDevice();
        PutPixel(at % 640, at / 640, 9);
        EXPECT_EQ(ScreenHash(), PlainScreenHash()) << "one pixel at " << at;
    }
    for (int at : offsets) PutPixel(at % 640, at / 640, 15);
    EXPECT_EQ(ScreenHash(), PlainScreenHash()) << "all those pixels";
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) PutPixel(static_cast<int>(random() % 640), static_cast<int>(random() % 480), 3);
    EXPECT_EQ(ScreenHash(), PlainScreenHash()) << "scattered pixels";
    SetColor(14);
    for (int y = 0; y < 480; ++y) Line(0, y, 639, y);
    EXPECT_EQ(ScreenHash(), PlainScreenHash()) << "a screen all lit";
}

TEST_F(ScreenHashTest, CountsTheTextScreenOnceItShows) {
    OpenGraphics();
    PutPixel(100, 100, 4);
    const uint64_t graphicsOnly = ScreenHash();
    CloseGraph();
    ShowTextScreen();
    WriteConsole("the text screen\n", {0, 0});
    EXPECT_EQ(ScreenHash(), PlainScreenHash());
    EXPECT_NE(ScreenHash(), graphicsOnly);
}

}  // namespace
