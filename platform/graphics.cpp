/*
 * Draws lines, pixels and bitmap text into a framebuffer in memory, one byte per pixel holding a
 * colour number. InitGraph must succeed first, since it loads the font and palette that OutTextXY
 * and Palette use. The drawing calls share the current colour, thickness and text size, and they
 * raise a version number by which a reader of Screen can tell that something may have changed.
 * Errors are kept in result until GraphResult fetches them.
 */
#include "platform/graphics.hpp"

#include <algorithm>
#include <string>

#include "platform/console.hpp"
#include "platform/driver.hpp"
#include "platform/driver_file.hpp"

namespace {

Framebuffer screen{};
// Goes up even when a drawing call falls wholly off the screen, and ResetGraphics raises it rather
// than zeroing it, so an old number does not come back.
uint64_t version = 0;
bool open = false;
int result = grOk;
int colour = 15;
int thickness = 1;
int textSize = 1;
int textDirection = 0;
DriverFile driverFile{};
bool fontLoaded = false;

constexpr int kGrError = -11;

// Drops points outside the screen, so callers need not clip.
inline void Plot(int x, int y, int c) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
        screen[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] = static_cast<uint8_t>(c);
    }
}

void HorizontalRun(int y, int xa, int xb) {
    if (y < 0 || y >= kScreenHeight) return;
    xa = std::max(xa, 0);
    xb = std::min(xb, kScreenWidth - 1);
    // A run wholly off one side ends up reversed by the clamping and is dropped here. One from -5
    // to 3 becomes 0 to 3, four pixels.
    if (xa > xb) return;
    std::fill_n(screen.begin() + y * kScreenWidth + xa, xb - xa + 1, static_cast<uint8_t>(colour));
}

void VerticalRun(int x, int ya, int yb) {
    if (x < 0 || x >= kScreenWidth) return;
    ya = std::max(ya, 0);
    yb = std::min(yb, kScreenHeight - 1);
    for (int y = ya; y <= yb; ++y) screen[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] = static_cast<uint8_t>(colour);
}

}  // namespace

void InitGraph(int /*driver*/, int /*mode*/, std::string_view path) {
    std::string file(path);
    if (!file.empty() && file.back() != '/') file += '/';
    file += "EGAVGA.BGI";
    // Loaded into a local first: if the file or the display fails, the driver data, drawing state
    // and picture stay as they were.
    DriverFile loaded{};
    if (int error = LoadDriverFile(file.c_str(), loaded); error != 0) {
        result = error;
        return;
    }
    if (!driver::OpenDisplay()) {
        result = grNotDetected;
        return;
    }
    driverFile = loaded;
    fontLoaded = true;
    open = true;
    colour = 15;
    thickness = 1;
    textSize = 1;
    textDirection = 0;
    screen.fill(0);
    ++version;
    result = grOk;
}

int GraphResult() {
    int last = result;
    // Reading clears the error, so a second call in a row gives grOk.
    result = grOk;
    return last;
}

void CloseGraph() {
    // Without this check a second close would bring up the text screen again.
    if (!open) return;
    open = false;
    ShowTextScreen();
}

void ClearDevice() {
    screen.fill(0);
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
    ++version;
    // Thickness 3 adds one pixel on each side across the line; its length does not grow. A single
    // point goes through the horizontal case.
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
    // err holds the distance from the ideal line, with dy negative. From (0,0) to (3,1), dx = 3,
    // dy = -1 and err = 2; the pixels are (0,0), (1,0), (2,1) and (3,1). Both steps may happen in
    // one round, and both tests must use the same e2.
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
    Plot(x, y, c & 15);
    ++version;
}

int GetPixel(int x, int y) {
    // Outside the screen the answer is 0, the same as for a pixel of colour 0.
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return 0;
    return screen[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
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
    ++version;
    const int cell = 8 * textSize;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        const auto& glyph = driverFile.font8[static_cast<uint8_t>(text[i])];
        const int left = x + static_cast<int>(i) * cell;
        // Later characters lie further right still, so the rest of the text can be skipped.
        if (left >= kScreenWidth) break;
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                // The top bit is the leftmost pixel. Clear bits draw nothing, so the background
                // shows through. At size 2 and x = 10, the third character starts at 10 + 2 * 16 =
                // 42, and its column 3 covers x = 48 and 49.
                if (!(glyph[row] & (0x80 >> col))) continue;
                for (int sy = 0; sy < textSize; ++sy)
                    for (int sx = 0; sx < textSize; ++sx)
                        Plot(left + col * textSize + sx, y + row * textSize + sy, colour);
            }
        }
    }
}

const Framebuffer& Screen() { return screen; }
uint64_t ScreenVersion() { return version; }
bool GraphicsOpen() { return open; }
const std::array<std::array<uint8_t, 3>, 16>& Palette() { return driverFile.palette; }
const std::array<std::array<uint8_t, 16>, 256>& TextFont() { return driverFile.font16; }
bool TextFontLoaded() { return fontLoaded; }

void ResetGraphics() {
    screen.fill(0);
    ++version;
    open = false;
    result = grOk;
    colour = 15;
    thickness = 1;
    textSize = 1;
    textDirection = 0;
    // The driver data itself stays in memory; this flag is what says it no longer counts.
    fontLoaded = false;
}
