#include <filesystem>

#include "platform/pc/calls.hpp"
#include "platform/pc/graphics.hpp"
#include "tests/pc_fixture.hpp"

namespace {

class GraphicsTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
    }
};

TEST_F(GraphicsTest, InitGraphStartsWhiteThinFontZeroOnBlack) {
    EXPECT_EQ(CountColour(0, 0, 639, 479, 0), 640 * 480);
    Line(10, 10, 20, 10);  // colour 15, 1 pixel thick
    EXPECT_EQ(CountColour(0, 0, 639, 479, 15), 11);
    EXPECT_EQ(CountColour(10, 9, 20, 11, 15), 11);
    OutTextXY(100, 100, "\xDB");  // full block at size 1: one 8x8 cell
    EXPECT_EQ(CountColour(100, 100, 107, 107, 15), 64);
    EXPECT_EQ(CountColour(0, 0, 639, 479, 15), 11 + 64);
}

TEST_F(GraphicsTest, LinesIncludeBothEndsInEitherOrder) {
    SetColor(4);
    Line(30, 5, 10, 5);
    Line(50, 40, 50, 20);
    EXPECT_EQ(CountColour(10, 5, 30, 5, 4), 21);
    EXPECT_EQ(CountColour(50, 20, 50, 40, 4), 21);
    EXPECT_EQ(CountColour(0, 0, 639, 479, 4), 42);
}

TEST_F(GraphicsTest, ThickLinesCoverTheirNeighboursAndClipAtTheEdge) {
    SetColor(4);
    SetLineStyle(0, 0, 3);
    Line(1, 1, 640, 1);    // runs off the right edge
    Line(638, 478, 638, 1);
    // Top edge: rows 0-2 over the whole width, nothing beyond.
    EXPECT_EQ(CountColour(0, 0, 639, 2, 4), 3 * 639);  // x = 1 to 639: 640 is off the screen
    EXPECT_EQ(GetPixel(0, 1), 0);
    EXPECT_EQ(GetPixel(639, 1), 4);
    EXPECT_EQ(GetPixel(1, 3), 0);
    // Right edge: columns 637-639 from row 1 down to 478 (clipped rows stay off).
    EXPECT_EQ(CountColour(637, 3, 639, 478, 4), 3 * 476);
    EXPECT_EQ(GetPixel(636, 200), 0);
    EXPECT_EQ(GetPixel(638, 479), 0);  // the span stops at its end point
    SetLineStyle(0, 0, 1);
    Line(100, 100, 100, 100);
    EXPECT_EQ(CountColour(99, 99, 101, 101, 4), 1);
}

TEST_F(GraphicsTest, PixelsOffTheScreenAreDroppedAndReadBlack) {
    PutPixel(-1, 5, 12);
    PutPixel(640, 5, 12);
    PutPixel(5, 480, 12);
    EXPECT_EQ(CountColour(0, 0, 639, 479, 12), 0);
    for (auto [x, y] : {std::pair{-1, 0}, {640, 0}, {852, 400}, {0, -5}, {0, 480}}) EXPECT_EQ(GetPixel(x, y), 0);
    // Nor do they read the pixel that their address would wrap to.
    struct Wrap {
        int x, y;      // off the screen
        int onX, onY;  // the pixel one row on or back
    };
    for (const Wrap& w : {Wrap{640, 0, 0, 1}, Wrap{-1, 1, 639, 0}, Wrap{852, 400, 212, 401}, Wrap{640, 478, 0, 479},
                          Wrap{-640, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << w.x << "," << w.y);
        ClearDevice();
        PutPixel(w.onX, w.onY, 12);
        EXPECT_EQ(GetPixel(w.x, w.y), 0);
    }
    PutPixel(639, 479, 12);
    EXPECT_EQ(GetPixel(639, 479), 12);
}

TEST_F(GraphicsTest, TextWritesOnlyLitPixelsAtSizeOneAndTwo) {
    // Background of colour 1; text in 14 must leave the unlit pixels alone.
    SetColor(1);
    SetLineStyle(0, 0, 1);
    for (int y = 0; y < 40; ++y) Line(0, y, 100, y);
    SetColor(14);
    OutTextXY(0, 0, "A");
    const int litAtOne = CountColour(0, 0, 7, 7, 14);
    EXPECT_GT(litAtOne, 10);
    EXPECT_EQ(CountColour(0, 0, 7, 7, 1), 64 - litAtOne);
    SetTextStyle(0, 0, 2);
    OutTextXY(20, 10, "A");
    EXPECT_EQ(CountColour(20, 10, 35, 25, 14), 4 * litAtOne);
    // Every glyph pixel becomes a 2x2 block of the size-1 pixel.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool lit = GetPixel(x, y) == 14;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(GetPixel(20 + 2 * x + k % 2, 10 + 2 * y + k / 2) == 14, lit);
        }
    // Cells stand side by side, 16 pixels apart at size 2.
    OutTextXY(0, 24, "\xDB\xDB");
    EXPECT_EQ(CountColour(0, 24, 31, 39, 14), 2 * 256);
}

TEST_F(GraphicsTest, TextIsClippedAtTheScreenEdge) {
    SetTextStyle(0, 0, 2);
    OutTextXY(630, 470, "\xDB\xDB");
    EXPECT_EQ(CountColour(630, 470, 639, 479, 15), 100);
    EXPECT_EQ(CountColour(0, 0, 639, 479, 15), 100);
}

// A text drawn again is drawn again whatever came between: over a pixel
// changed under it (by a pixel, a line, another text or a clear), in
// another colour or size, and after a clear of the whole screen.
TEST_F(GraphicsTest, ATextDrawnAgainRestoresWhatChangedUnderIt) {
    struct Case {
        const char* what;
        void (*between)();
        int colour, size;
    };
    const Case cases[] = {
        {"a pixel in its last row", [] { PutPixel(107, 107, 4); }, 15, 1},
        {"a line through it", [] { SetColor(4); Line(90, 103, 120, 103); }, 15, 1},
        {"another text over it", [] { SetColor(0); OutTextXY(100, 100, "\xDB"); }, 15, 1},
        {"a clear", [] { ClearDevice(); }, 15, 1},
        {"a pixel at size 2", [] { PutPixel(115, 115, 4); }, 15, 2},
        {"nothing, in another colour", [] {}, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDevice();
        SetTextStyle(0, 0, c.size);
        SetColor(15);
        OutTextXY(100, 100, "\xDB");
        c.between();
        SetColor(c.colour);
        OutTextXY(100, 100, "\xDB");
        const int side = 8 * c.size;
        EXPECT_EQ(CountColour(100, 100, 99 + side, 99 + side, c.colour), side * side);
    }
    SetTextStyle(0, 0, 1);
}

TEST_F(GraphicsTest, FontFourFallsBackToTheBitmapFontAtSizeOne) {
    SetTextStyle(0, 0, 2);
    SetTextStyle(4, 0, 1);
    EXPECT_EQ(GraphResult(), grFontNotFound);
    EXPECT_EQ(GraphResult(), grOk);  // read once, then reset
    OutTextXY(0, 0, "\xDB");
    EXPECT_EQ(CountColour(0, 0, 639, 479, 15), 64);  // an 8x8 cell, not 16x16
    SetTextStyle(0, 0, 2);
    SetTextStyle(4, 0, 3);  // a size asked with font 4 is not kept either
    OutTextXY(100, 0, "\xDB");
    EXPECT_EQ(CountColour(100, 0, 131, 31, 15), 64);
}

TEST_F(GraphicsTest, ClearDeviceBlanksEverything) {
    SetColor(9);
    Line(0, 0, 639, 0);
    PutPixel(5, 5, 3);
    ClearDevice();
    EXPECT_EQ(CountColour(0, 0, 639, 479, 0), 640 * 480);
}

TEST_F(PcTest, InitGraphFailsWithoutOpeningAnything) {
    const auto bgi = dir_ / "EGAVGA.BGI";
    const auto good = ReadFile("EGAVGA.BGI");
    ASSERT_GT(good.size(), 16u);
    auto corrupt = [&](size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x40;
        return bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases{
        {"missing", [&] { std::filesystem::remove(bgi); }},
        {"empty", [&] { WriteFile("EGAVGA.BGI", {}); }},
        {"short", [&] { WriteFile("EGAVGA.BGI", {good.begin(), good.end() - 1}); }},
        {"bad magic", [&] { WriteFile("EGAVGA.BGI", corrupt(0)); }},
        {"bad version", [&] { WriteFile("EGAVGA.BGI", corrupt(8)); }},
        {"bad glyph byte", [&] { WriteFile("EGAVGA.BGI", corrupt(1000)); }},
        {"bad checksum", [&] { WriteFile("EGAVGA.BGI", corrupt(good.size() - 1)); }},
        {"no display", [&] { headless::SetDisplayAvailable(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        WriteFile("EGAVGA.BGI", good);
        c.prepare();
        InitGraph(0, 0, "");
        EXPECT_NE(GraphResult(), grOk);
        EXPECT_EQ(GraphResult(), grOk);
        EXPECT_FALSE(GraphicsOpen());
        EXPECT_FALSE(headless::DisplayOpen());
    }
    headless::Reset();
    WriteFile("EGAVGA.BGI", good);
    InitGraph(0, 0, "");
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_TRUE(headless::DisplayOpen());
}

TEST_F(PcTest, FontSheetShowsAll256Glyphs) {
    OpenGraphics();
    // 16 rows of 16 glyphs at size 2, each in a 24x24 box.
    for (int code = 0; code < 256; ++code) {
        SetColor(code % 2 ? 15 : 11);
        SetTextStyle(0, 0, 2);
        const char glyph[1] = {static_cast<char>(code)};
        OutTextXY(128 + (code % 16) * 24, 48 + (code / 16) * 24, std::string_view(glyph, 1));
    }
    EXPECT_EQ(CountColour(128 + 11 * 24, 48 + 13 * 24, 128 + 11 * 24 + 15, 48 + 13 * 24 + 15, 15), 256);  // 219
    if (const char* docs = std::getenv("VUSK_WRITE_DOCS")) {
        EXPECT_TRUE(headless::SavePng(std::string(docs) + "/font.png"));
    }
}

}  // namespace
