// The graphics surface: a 640x480 framebuffer of 16 colour indices,
// with the operations the game draws and reads through.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

inline constexpr int grOk = 0;
inline constexpr int grNotDetected = -2;
inline constexpr int grFontNotFound = -8;

namespace device {
// The game's InitGraph and ClearDevice (calls.hpp) when no tap takes them.
void InitGraph(int driver, int mode, std::string_view path);
void ClearDevice();
}  // namespace device
int GraphResult();
void CloseGraph();
void SetColor(int colour);
void SetLineStyle(int style, int pattern, int thickness);
void Line(int x1, int y1, int x2, int y2);
void PutPixel(int x, int y, int colour);
void SetTextStyle(int font, int direction, int size);
void OutTextXY(int x, int y, std::string_view text);

using Framebuffer = std::array<uint8_t, kScreenWidth * kScreenHeight>;
namespace graphics {
// Written only by the calls above.
extern Framebuffer pixels;
}  // namespace graphics

// Inline: the computers' scans read some sixty pixels a tick, and a late
// joiner plays an hour of ticks at once.
inline int GetPixel(int x, int y) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return 0;
    return graphics::pixels[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
}

// For the hosts and tests: what is on the surface.
inline const Framebuffer& Screen() { return graphics::pixels; }
// Grows at every change of the surface, so a host shows only new frames.
uint64_t ScreenVersion();
// The columns left..right of a row written with new pixels since the
// host last took them; left > right for a row that did not change.
struct RowSpan {
    int16_t left, right;
};
using ChangedRows = std::array<RowSpan, kScreenHeight>;
// Hands the host the rows changed since its last call and starts afresh;
// false when none changed.
bool TakeChangedRows(ChangedRows& rows);
bool GraphicsOpen();
const std::array<std::array<uint8_t, 3>, 16>& Palette();
// The 8x16 glyphs of the text screen (valid once InitGraph has loaded them).
const std::array<std::array<uint8_t, 16>, 256>& TextFont();
bool TextFontLoaded();
// Resets the surface to its state at program start (tests).
void ResetGraphics();
