#include "platform/pc/graphics.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/driver_file.hpp"
#include "platform/pc/stop.hpp"

Framebuffer graphics::pixels{};

namespace {

Framebuffer& screen = graphics::pixels;
uint64_t version = 0;
bool graphicsOpen = false;  // not "open": a libc name, seen through some C++ headers
int result = grOk;
int colour = 15;
int thickness = 1;
int textSize = 1;
int textDirection = 0;
DriverFile driverFile{};
bool fontLoaded = false;

constexpr int kGrError = -11;

// Set by every write that changes a pixel; the version grows only then, so a
// page drawn again the same is no new frame.
bool dirty = false;
// The changed columns of each row, for the host: it sends only those.
constexpr RowSpan kClean{kScreenWidth, -1};
ChangedRows changed = [] {
    ChangedRows rows;
    rows.fill(kClean);
    return rows;
}();
bool anyChanged = false;
// Every change counted, and the count at each row's last change: whether a
// row changed since a text was drawn across it.
uint64_t changes = 0;
std::array<uint64_t, kScreenHeight> rowChangedAt{};

inline void Mark(int y, int xa, int xb) {
    RowSpan& span = changed[static_cast<size_t>(y)];
    span.left = static_cast<int16_t>(std::min<int>(span.left, xa));
    span.right = static_cast<int16_t>(std::max<int>(span.right, xb));
    anyChanged = true;
    rowChangedAt[static_cast<size_t>(y)] = ++changes;
}

void MarkAll() {
    changed.fill({0, kScreenWidth - 1});
    anyChanged = true;
    rowChangedAt.fill(++changes);
}
struct Touch {
    ~Touch() {
        if (dirty) ++version;
        dirty = false;
    }
};

inline void Plot(int x, int y, int c) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
        uint8_t& p = screen[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
        if (p == static_cast<uint8_t>(c)) return;
        p = static_cast<uint8_t>(c);
        dirty = true;
        Mark(y, x, x);
    }
}

void HorizontalRun(int y, int xa, int xb) {
    if (y < 0 || y >= kScreenHeight) return;
    xa = std::max(xa, 0);
    xb = std::min(xb, kScreenWidth - 1);
    if (xa > xb) return;
    const auto from = screen.begin() + y * kScreenWidth + xa, to = from + (xb - xa + 1);
    const auto c = static_cast<uint8_t>(colour);
    const auto first = std::find_if(from, to, [c](uint8_t p) { return p != c; });
    if (first == to) return;
    const auto last = std::find_if(std::make_reverse_iterator(to), std::make_reverse_iterator(first),
                                   [c](uint8_t p) { return p != c; });
    std::fill(first, last.base(), c);
    dirty = true;
    Mark(y, static_cast<int>(first - screen.begin()) - y * kScreenWidth,
         static_cast<int>(last.base() - screen.begin()) - y * kScreenWidth - 1);
}

void VerticalRun(int x, int ya, int yb) {
    if (x < 0 || x >= kScreenWidth) return;
    ya = std::max(ya, 0);
    yb = std::min(yb, kScreenHeight - 1);
    for (int y = ya; y <= yb; ++y) Plot(x, y, colour);
}

using Glyph = std::array<uint8_t, 8>;

// Byte masks of a glyph row: lit pixel i of the row is byte i of the mask.
// Size 1 takes one 8-byte mask, size 2 one per half row (each pixel doubled).
constexpr uint64_t ExpandBits(unsigned bits, int count, int width) {
    uint64_t mask = 0;
    for (int i = 0; i < count; ++i)
        if (bits & (1u << (count - 1 - i)))
            for (int k = 0; k < width; ++k) mask |= uint64_t{0xFF} << (8 * (i * width + k));
    return mask;
}
constexpr auto kRowMask = [] {
    std::array<uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = ExpandBits(b, 8, 1);
    return table;
}();
constexpr auto kHalfRowMask = [] {
    std::array<uint64_t, 16> table{};
    for (unsigned b = 0; b < 16; ++b) table[b] = ExpandBits(b, 4, 2);
    return table;
}();

// Eight pixels of row y from column x; byte i of the words is pixel x + i.
inline void Blend(uint8_t* at, int x, int y, uint64_t mask, uint64_t ink) {
    uint64_t v;
    std::memcpy(&v, at, 8);
    const uint64_t was = v;
    v = (v & ~mask) | (ink & mask);
    if (v == was) return;
    std::memcpy(at, &v, 8);
    dirty = true;
    const uint64_t diff = v ^ was;
    Mark(y, x + std::countr_zero(diff) / 8, x + 7 - std::countl_zero(diff) / 8);
}

// The settings page redraws all its text at every poll, so a glyph row is
// written in one masked store, not pixel by pixel.
template <int Size>
void DrawGlyph(const Glyph& glyph, int left, int top) {
    const uint64_t ink = 0x0101010101010101ull * static_cast<uint8_t>(colour);
    for (int row = 0; row < 8; ++row) {
        if (glyph[row] == 0) continue;
        for (int sy = 0; sy < Size; ++sy) {
            const int y = top + row * Size + sy;
            uint8_t* line = &screen[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(left)];
            if constexpr (Size == 1) {
                Blend(line, left, y, kRowMask[glyph[row]], ink);
            } else {
                Blend(line, left, y, kHalfRowMask[glyph[row] >> 4], ink);
                Blend(line + 8, left + 8, y, kHalfRowMask[glyph[row] & 15], ink);
            }
        }
    }
}

void DrawGlyphClipped(const Glyph& glyph, int left, int top) {
    for (int row = 0; row < 8; ++row)
        for (unsigned bits = glyph[row]; bits != 0; bits &= bits - 1) {
            const int col = 7 - std::countr_zero(bits);
            for (int sy = 0; sy < textSize; ++sy)
                for (int sx = 0; sx < textSize; ++sx) Plot(left + col * textSize + sx, top + row * textSize + sy, colour);
        }
}

// Texts as drawn, with the change count then. Drawn again the same where no
// row it covers has changed since, a text changes nothing: the settings page
// draws all its texts again at every poll, and a round's end its prompt at
// every tick.
struct DrawnText {
    int x, y, colour, size;
    std::string text;
    uint64_t at;
};
std::vector<DrawnText> drawnTexts;
constexpr size_t kMostDrawnTexts = 64;

DrawnText* FindDrawn(int x, int y, std::string_view text) {
    for (DrawnText& d : drawnTexts)
        if (d.x == x && d.y == y && d.colour == colour && d.size == textSize && d.text == text) return &d;
    return nullptr;
}

// No row the text covers changed since it was drawn.
bool Intact(const DrawnText& d) {
    const int top = std::max(d.y, 0), bottom = std::min(d.y + 8 * d.size, kScreenHeight);
    for (int row = top; row < bottom; ++row)
        if (rowChangedAt[static_cast<size_t>(row)] > d.at) return false;
    return true;
}

// A black screen in the drawing state that InitGraph sets.
void StartAfresh() {
    colour = 15;
    thickness = 1;
    textSize = 1;
    textDirection = 0;
    screen.fill(0);
    MarkAll();
    ++version;
}

std::string DriverFileProblem(int error, int systemError) {
    switch (error) {
        case kDriverFileMissing: return std::string("cannot read it: ") + std::strerror(systemError);
        case kDriverFileShort: return "not the driver file: it is not " + std::to_string(kDriverFileSize) + " bytes long";
        case kDriverFileBadMagic: return "not the driver file: it does not begin as one";
        case kDriverFileBadVersion: return "a driver file of another version of the game";
        default: return "damaged: its checksum does not match";
    }
}

}  // namespace

void device::InitGraph(int /*driver*/, int /*mode*/, std::string_view path) {
    std::string file(path);
    if (!file.empty() && file.back() != '/') file += '/';
    file += "EGAVGA.BGI";
    DriverFile loaded{};
    if (int error = LoadDriverFile(file.c_str(), loaded); error != 0) {
        TellStopCause(file + ": " + DriverFileProblem(error, errno));
        result = error;
        return;
    }
    if (!host::OpenDisplay()) {
        result = grNotDetected;
        return;
    }
    driverFile = loaded;
    fontLoaded = true;
    graphicsOpen = true;
    StartAfresh();
    result = grOk;
}

int GraphResult() {
    int last = result;
    result = grOk;
    return last;
}

void CloseGraph() {
    if (!graphicsOpen) return;
    graphicsOpen = false;
    ShowTextScreen();
}

void device::ClearDevice() {
    screen.fill(0);
    MarkAll();
    ++version;
}

void SetColor(int c) { colour = c & 15; }

void SetLineStyle(int /*style*/, int /*pattern*/, int t) {
    if (t != 1 && t != 3) {
        result = kGrError;
        return;
    }
    thickness = t;
}

void Line(int x1, int y1, int x2, int y2) {
    const Touch touch;
    const int side = thickness == 3 ? 1 : 0;
    if (y1 == y2) {
        for (int y = y1 - side; y <= y1 + side; ++y) HorizontalRun(y, std::min(x1, x2), std::max(x1, x2));
        return;
    }
    if (x1 == x2) {
        for (int x = x1 - side; x <= x1 + side; ++x) VerticalRun(x, std::min(y1, y2), std::max(y1, y2));
        return;
    }
    // Slanted lines: Bresenham, thickened across the major axis.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    const bool steep = -dy > dx;
    int err = dx + dy;
    for (int x = x1, y = y1;;) {
        for (int k = -side; k <= side; ++k) steep ? Plot(x + k, y, colour) : Plot(x, y + k, colour);
        if (x == x2 && y == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void PutPixel(int x, int y, int c) {
    const Touch touch;
    Plot(x, y, c & 15);
}

void SetTextStyle(int font, int direction, int size) {
    textDirection = direction;
    if (font != 0) {
        // Stroked fonts live in .CHR files that the game does not have:
        // fall back to the bitmap font at size 1, as the BGI does.
        result = grFontNotFound;
        textSize = 1;
        return;
    }
    textSize = std::clamp(size, 1, 10);
}

void OutTextXY(int x, int y, std::string_view text) {
    DrawnText* drawn = FindDrawn(x, y, text);
    if (drawn && Intact(*drawn)) return;
    {
        const Touch touch;
        const int cell = 8 * textSize;
        for (size_t i = 0; i < text.size(); ++i) {
            const int left = x + static_cast<int>(i) * cell;
            if (left >= kScreenWidth) break;
            const auto& glyph = driverFile.font8[static_cast<uint8_t>(text[i])];
            const bool inside = left >= 0 && y >= 0 && left + cell <= kScreenWidth && y + cell <= kScreenHeight;
            if (inside && textSize == 1) DrawGlyph<1>(glyph, left, y);
            else if (inside && textSize == 2) DrawGlyph<2>(glyph, left, y);
            else DrawGlyphClipped(glyph, left, y);
        }
    }
    if (drawn) {
        drawn->at = changes;
        return;
    }
    if (drawnTexts.size() == kMostDrawnTexts) drawnTexts.clear();
    drawnTexts.push_back({x, y, colour, textSize, std::string(text), changes});
}

uint64_t ScreenVersion() { return version; }

bool TakeChangedRows(ChangedRows& rows) {
    if (!anyChanged) return false;
    rows = changed;
    changed.fill(kClean);
    anyChanged = false;
    return true;
}
bool GraphicsOpen() { return graphicsOpen; }
const std::array<std::array<uint8_t, 3>, 16>& Palette() { return driverFile.palette; }
const std::array<std::array<uint8_t, 16>, 256>& TextFont() { return driverFile.font16; }
bool TextFontLoaded() { return fontLoaded; }

void ResetGraphics() {
    StartAfresh();
    graphicsOpen = false;
    result = grOk;
    fontLoaded = false;
}
