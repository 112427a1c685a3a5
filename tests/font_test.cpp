/*
 * Tests the driver file format, the fonts and palette in the EGAVGA.BGI found under VUSK_GAME_DIR,
 * and the code page 437 text conversion. The format tests encode a made-up DriverFile, damage the
 * bytes and feed them to the decoder directly and through a temporary file. The font tests load
 * the real file once for the suite and compare glyphs by their pixels, mostly against each other
 * rather than against stored pictures, so the same checks serve the 8-row and the 16-row font. The
 * text tests run partly at compile time: a wrong mapping there stops the build.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/cp437.hpp"
#include "platform/host/crc32.hpp"
#include "platform/pc/driver_file.hpp"

namespace {

// ---- The driver file format ----

DriverFile Patterned() {
    // Contents whose neighbouring bytes differ, so that a field written to the wrong offset or
    // with its indexes swapped shows up. Palette bytes run from 1 to 48, none of them zero; font
    // bytes wrap to 8 bits, so font16[219][15] is 219 + 165 = 384, stored as 128.
    DriverFile file{};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) file.palette[i][c] = static_cast<uint8_t>(i * 3 + c + 1);
    for (int g = 0; g < 256; ++g) {
        for (int r = 0; r < 8; ++r) file.font8[g][r] = static_cast<uint8_t>(g ^ (r * 37));
        for (int r = 0; r < 16; ++r) file.font16[g][r] = static_cast<uint8_t>(g + r * 11);
    }
    return file;
}

// Owns a fresh directory for one test and removes it with everything in it on destruction.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vusk-font-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern must be a writable array. On failure
        // path stays empty, and the destructor then removes nothing.
        if (mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    // Each call replaces the file of the call before, under the same name. The stream closes on
    // return, so the bytes are in the file before the caller opens it.
    std::string Write(const std::vector<uint8_t>& bytes) const {
        std::string name = (path / "EGAVGA.BGI").string();
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return name;
    }
    std::filesystem::path path;
};

TEST(Crc32Test, CheckStringWholeAndContinued) {
    const auto* check = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(Crc32(0, check, 9), 0xCBF43926u);
    // A checksum can be continued: the result for the first 4 bytes is the start value for the
    // other 5.
    EXPECT_EQ(Crc32(Crc32(0, check, 4), check + 4, 5), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
}

TEST(DriverFileTest, EncodeLaysOutBytesAndDecodesBack) {
    DriverFile file = Patterned();
    std::vector<uint8_t> bytes = EncodeDriverFile(file);
    // 10 bytes of header, 16 * 3 of palette, 256 * 8 and 256 * 16 of fonts and 4 of checksum make
    // 6206. The sections therefore start at 0, 10, 58, 2106 and 6202, the offsets used below.
    ASSERT_EQ(bytes.size(), 6206u);
    // The length is passed explicitly because the text ends in a zero byte, which would otherwise
    // be cut off.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), std::string("VUSKVGA\x1A\x01\x00", 10));
    EXPECT_EQ(bytes[10 + 3 * 6 + 1], file.palette[6][1]);
    EXPECT_EQ(bytes[58 + 8 * 65 + 3], file.font8[65][3]);
    EXPECT_EQ(bytes[2106 + 16 * 219 + 15], file.font16[219][15]);
    uint32_t crc = Crc32(0, bytes.data(), 6202);
    // The checksum covers everything before itself and is stored low byte first. The top byte is
    // widened to unsigned before the shift, as a value of 128 or more would not fit a signed int.
    EXPECT_EQ(bytes[6202] | bytes[6203] << 8 | bytes[6204] << 16 | uint32_t{bytes[6205]} << 24, crc);

    DriverFile back{};
    ASSERT_EQ(DecodeDriverFile(bytes.data(), bytes.size(), back), 0);
    EXPECT_EQ(back.palette, file.palette);
    EXPECT_EQ(back.font8, file.font8);
    EXPECT_EQ(back.font16, file.font16);

    TempDir dir;
    DriverFile loaded{};
    ASSERT_EQ(LoadDriverFile(dir.Write(bytes).c_str(), loaded), 0);
    EXPECT_EQ(loaded.font16, file.font16);
}

TEST(DriverFileTest, EachDamageHasItsOwnCode) {
    // Writes a matching checksum over changed bytes, so that the header field is the only thing
    // wrong and its own code must come back, not the one for a bad checksum.
    auto resealed = [](std::vector<uint8_t>& b) {
        uint32_t crc = Crc32(0, b.data(), 6202);
        for (int i = 0; i < 4; ++i) b[6202 + i] = static_cast<uint8_t>(crc >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int code;
    };
    // The size must be exact: one byte too many gets the same code as one too few. The last two
    // cases leave the checksum unsealed on purpose; byte 3000 is row 14 of glyph 55 in the 16-row
    // font.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }, kDriverFileShort},
        {"cut short", [](auto& b) { b.pop_back(); }, kDriverFileShort},
        {"junk after", [](auto& b) { b.push_back(0); }, kDriverFileShort},
        {"wrong magic", [&](auto& b) { b[7] = 0; resealed(b); }, kDriverFileBadMagic},
        {"version 2", [&](auto& b) { b[8] = 2; resealed(b); }, kDriverFileBadVersion},
        {"flipped font bit", [](auto& b) { b[3000] ^= 0x10; }, kDriverFileBadChecksum},
        {"flipped crc byte", [](auto& b) { b[6205] ^= 0x01; }, kDriverFileBadChecksum},
    };
    std::vector<int> codes = {kDriverFileMissing, kDriverFileShort, kDriverFileBadMagic,
                              kDriverFileBadVersion, kDriverFileBadChecksum};
    // Every code must be negative, as 0 means success, and no two may be equal.
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_LT(codes[i], 0);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(codes[i], codes[j]);
    }
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = EncodeDriverFile(Patterned());
        c.damage(bytes);
        DriverFile out{};
        EXPECT_EQ(DecodeDriverFile(bytes.data(), bytes.size(), out), c.code) << c.what;
        // Patterned puts 65 ^ 0 = 65 in this byte, so a zero shows that the decoder did not copy
        // the font before it refused the file.
        EXPECT_EQ(out.font8[65][0], 0) << c.what << ": filled on failure";
        EXPECT_EQ(LoadDriverFile(dir.Write(bytes).c_str(), out), c.code) << c.what;
    }
    DriverFile out{};
    EXPECT_EQ(LoadDriverFile((dir.path / "NONE.BGI").c_str(), out), kDriverFileMissing);
    EXPECT_EQ(LoadDriverFile(dir.path.c_str(), out), kDriverFileMissing);  // a directory
}

// ---- The fonts in the EGAVGA.BGI the build makes ----

using Glyph = std::vector<uint8_t>;

// Loads the file once before the first test of the suite and keeps the result. SetUp then asserts
// it for each test, so a file that does not load fails them all before their bodies look at empty
// fonts.
class EgaVgaFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string path = std::string(VUSK_GAME_DIR) + "/EGAVGA.BGI";
        result_ = LoadDriverFile(path.c_str(), file_);
    }
    void SetUp() override { ASSERT_EQ(result_, 0); }
    // Both sizes, as rows of 8 pixels, bit 7 leftmost.
    static std::vector<std::vector<Glyph>> Fonts() {
        std::vector<Glyph> small, large;
        for (auto& g : file_.font8) small.emplace_back(g.begin(), g.end());
        for (auto& g : file_.font16) large.emplace_back(g.begin(), g.end());
        return {small, large};
    }
    static int Lit(const Glyph& g) {
        int n = 0;
        for (uint8_t row : g) n += __builtin_popcount(row);
        return n;
    }
    static inline DriverFile file_{};
    static inline int result_ = 0;
};

TEST_F(EgaVgaFontTest, PaletteIsTheSixteenColours) {
    // Colour 6 breaks the pattern of the others: its green is 0x55, which gives brown instead of
    // dark yellow.
    const uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        auto& p = file_.palette[i];
        EXPECT_EQ(uint32_t{p[0]} << 16 | p[1] << 8 | p[2], rgb[i]) << "colour " << i;
    }
}

TEST_F(EgaVgaFontTest, BlanksFullBlockAndLetterA) {
    for (const auto& font : Fonts()) {
        // These three are blank and so equal to each other, which is why the test for distinct
        // glyphs leaves them out.
        for (int code : {0, 32, 255}) EXPECT_EQ(Lit(font[code]), 0) << code;
        EXPECT_EQ(Lit(font[219]), 8 * static_cast<int>(font[219].size()));
    }
    const Glyph a = {
        0b00111000,  // ..###...
        0b01101100,  // .##.##..
        0b11000110,  // ##...##.
        0b11111110,  // #######.
        0b11000110,  // ##...##.
        0b11000110,  // ##...##.
        0b11000110,  // ##...##.
        0b00000000,
    };
    EXPECT_EQ(Fonts()[0]['A'], a);
}

// Every other glyph shows something, and no two look alike: a glyph
// taken from the wrong place in a source font shows up as a double.
TEST_F(EgaVgaFontTest, GlyphsAreLitAndDistinct) {
    for (const auto& font : Fonts()) {
        for (int i = 1; i < 255; ++i) {
            if (i == 32) continue;
            EXPECT_GT(Lit(font[i]), 0) << "glyph " << i;
            for (int j = 1; j < i; ++j) EXPECT_NE(font[i], font[j]) << "glyphs " << j << " and " << i;
        }
    }
}

// The lit rows, each one run of pixels: returns their widths, or nothing
// when a row has a gap.
std::vector<int> SolidWidths(const Glyph& g) {
    std::vector<int> widths;
    for (uint8_t row : g) {
        if (row == 0) continue;
        int width = __builtin_popcount(row);
        // Shifting out the zeros on the right must leave nothing but ones. 00111000 becomes 111,
        // which is 2^3 - 1, and passes with width 3; 01101100 becomes 11011 = 27, not 2^4 - 1 =
        // 15, and fails. Blank rows are skipped earlier because __builtin_ctz is undefined for 0.
        // The empty result then fails the callers' check for at least 3 rows.
        if (unsigned{row} >> __builtin_ctz(row) != (1u << width) - 1) return {};
        widths.push_back(width);
    }
    return widths;
}

TEST_F(EgaVgaFontTest, TrianglesUpAndDown) {
    for (const auto& font : Fonts()) {
        std::vector<int> up = SolidWidths(font[30]), down = SolidWidths(font[31]);
        ASSERT_GE(up.size(), 3u);
        ASSERT_GE(down.size(), 3u);
        EXPECT_LT(up.front(), up.back());
        // Equal widths in a row are allowed, so a tall glyph may repeat a row; the strict
        // comparison of first and last rules out a plain bar.
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
        EXPECT_GT(down.front(), down.back());
        EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
    }
}

TEST_F(EgaVgaFontTest, GuillemetsPointOutwards) {
    for (const auto& font : Fonts()) {
        auto rows = [](const Glyph& g) {
            std::vector<uint8_t> lit;
            for (uint8_t row : g)
                if (row != 0) lit.push_back(row);
            return lit;
        };
        auto left = rows(font[174]), right = rows(font[175]);
        ASSERT_GE(left.size(), 3u);
        ASSERT_GE(right.size(), 3u);
        // Bit 7 is leftmost, so the larger number has the lit pixel further left where two rows
        // first differ. The count of trailing zeros is the gap to the right edge, so a smaller one
        // reaches further right.
        uint8_t lm = left[left.size() / 2], rm = right[right.size() / 2];
        EXPECT_GT(lm, left.front()) << "« reaches furthest left in the middle";
        EXPECT_LT(__builtin_ctz(rm), __builtin_ctz(right.front())) << "» reaches furthest right in the middle";
        for (uint8_t middle : {lm, rm}) {
            // Keeps only lit pixels whose left neighbour is dark, one for each run. 01100110
            // leaves 01000100, so two runs.
            int runs = __builtin_popcount(middle & ~(middle >> 1));
            EXPECT_EQ(runs, 2) << "two chevrons";
        }
    }
}

// Box pieces meet at the cell edges where the plain lines do, so frames join.
TEST_F(EgaVgaFontTest, BoxPiecesJoin) {
    // Arms up, down, left, right of 179..218: 0 none, 1 single, 2 double.
    const char* arms[40] = {"1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",
                            "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",
                            "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",
                            "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101"};
    for (const auto& font : Fonts()) {
        // One pixel column as a number, top row in the highest bit; 16 rows fit easily. A line in
        // row 4 of 8, counted from 0, gives 8.
        auto column = [](const Glyph& g, int bit) {
            uint32_t c = 0;
            for (uint8_t row : g) c = c << 1 | ((row >> bit) & 1);
            return c;
        };
        // Edge patterns of │ ║ (top row) and ─ ═ (left column).
        const uint32_t vertical[3] = {0, font[179].front(), font[186].front()};
        const uint32_t horizontal[3] = {0, column(font[196], 7), column(font[205], 7)};
        // If single and double lines had the same edge pattern, the checks below could not tell
        // them apart.
        ASSERT_NE(vertical[1], vertical[2]);
        ASSERT_NE(horizontal[1], horizontal[2]);
        for (int i = 0; i < 40; ++i) {
            const Glyph& g = font[179 + i];
            const char* a = arms[i];
            // The arm digit picks the pattern this edge must equal, and 0 demands a dark edge.
            // Glyph 218 has "0101": top and left dark, bottom like 179, right like 196.
            EXPECT_EQ(g.front(), vertical[a[0] - '0']) << "top of " << 179 + i;
            EXPECT_EQ(g.back(), vertical[a[1] - '0']) << "bottom of " << 179 + i;
            EXPECT_EQ(column(g, 7), horizontal[a[2] - '0']) << "left of " << 179 + i;
            EXPECT_EQ(column(g, 0), horizontal[a[3] - '0']) << "right of " << 179 + i;
        }
    }
}

// ---- Code page 437 text ----

constexpr auto kHelp = "Keys are in the order ▲,▼,«,»."_cp437;
static_assert(kHelp.view() == "Keys are in the order \x1E,\x1F,\xAE,\xAF.");
// One byte per character: the same text takes 36 bytes in UTF-8, where a triangle needs three and
// a guillemet two.
static_assert(std::string_view(kHelp).size() == 30);

// Every code in order, as the PC shows it.
#define ALL_GLYPHS                                                                 \
    "\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"                                               \
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmno" \
    "pqrstuvwxyz{|}~⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"                 \
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"

// The empty literal carries the suffix: adjacent literals are joined first, so it applies to the
// whole text.
constexpr auto kAll = ALL_GLYPHS ""_cp437;
constexpr bool InOrder() {
    for (size_t i = 0; i < 256; ++i)
        if (static_cast<unsigned char>(kAll.view()[i]) != i) return false;
    return kAll.view().size() == 256;
}
static_assert(InOrder());

TEST(Cp437Test, ToUtf8RoundTrip) {
    // The size is given because the text starts with a zero byte, and a view made from the bare
    // pointer would be empty. The 1 taken off is the terminator.
    const std::string_view utf8(ALL_GLYPHS, sizeof ALL_GLYPHS - 1);
    std::vector<std::string> glyphs;  // split at UTF-8 lead bytes
    for (char c : utf8) {
        // Continuation bytes have the form 10xxxxxx; any other byte starts a new glyph. ☺ is E2 98
        // BA: E2 opens an entry, the other two join it.
        if (glyphs.empty() || (static_cast<unsigned char>(c) & 0xC0) != 0x80) glyphs.emplace_back();
        glyphs.back() += c;
    }
    ASSERT_EQ(glyphs.size(), 256u);
    std::string expected;
    for (int i = 0; i < 256; ++i) {
        // These codes come out as the control bytes themselves, not as pictures: 10 stays a line
        // feed instead of ◙. Other low codes do turn into glyphs, such as 27 into ←.
        bool control = i == 0 || i == 7 || i == 8 || i == 9 || i == 10 || i == 13;
        std::string want = control ? std::string(1, static_cast<char>(i)) : glyphs[i];
        EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(i))), want) << "code " << i;
        expected += want;
    }
    // The whole text at once must equal the single results joined, including the zero byte at its
    // start.
    EXPECT_EQ(Cp437ToUtf8(kAll), expected);
    EXPECT_EQ(kCp437[0x1E], U'▲');
    EXPECT_EQ(kCp437[0xFF], U'\u00A0');
}

}  // namespace
