/*
 * Keeps the console's text in two forms: a grid of cells for the window, and the last line for the
 * stop's message box. MirrorConsole feeds both, but the grid takes text only once ShowTextScreen
 * has run. Of the functions here, only ClrScr and WriteStopLine write to standard output
 * themselves.
 */
#include "platform/pc/console.hpp"

#include "platform/pc/cp437.hpp"
#include "platform/host/host.hpp"

namespace {
TextScreen cells{};
bool shown = false;
int row = 0;
int column = 0;
uint64_t version = 0;
// The last line written, and the one being written, for the stop's message box.
std::string lastLine, openLine;

void Scroll() {
    for (int r = 1; r < kTextRows; ++r) cells[r - 1] = cells[r];
    cells[kTextRows - 1].fill(' ');
    row = kTextRows - 1;
}

void PutCell(uint8_t c) {
    switch (c) {
        case '\n':
            column = 0;
            if (++row == kTextRows) Scroll();
            return;
        case '\r':
            column = 0;
            return;
        default:
            cells[row][column] = c;
            // The row wraps as soon as it is full: 80 characters and then a line end on row 3
            // leave row 4 empty and the cursor on row 5.
            if (++column == kTextColumns) {
                column = 0;
                if (++row == kTextRows) Scroll();
            }
    }
}

void Blank() {
    for (auto& r : cells) r.fill(' ');
    row = column = 0;
    ++version;
}

void KeepLine(std::string_view text) {
    for (char c : text) {
        if (c == '\n') {
            // An empty line does not displace the last one, so a closing "\n\n" keeps what was
            // said before it.
            if (!openLine.empty()) lastLine = openLine;
            openLine.clear();
        } else if (c != '\r' && openLine.size() < kTextColumns * 4) {
            openLine += c;
        }
    }
}

}  // namespace

void device::MirrorConsole(std::string_view text) {
    KeepLine(text);
    if (!shown) return;
    for (char c : text) PutCell(static_cast<uint8_t>(c));
    ++version;
}

void ClrScr() {
    Blank();
    if (host::StdoutIsTerminal()) (void)host::WriteStdout("\x1b[2J\x1b[H");
}

void WriteStopLine(std::string_view text) {
    device::MirrorConsole(text);
    (void)host::WriteStdout(Cp437ToUtf8(text));
}

const TextScreen& TextScreenCells() { return cells; }
bool TextScreenShown() { return shown; }

void ShowTextScreen() {
    // Showing it again keeps the text already there.
    if (!shown) Blank();
    shown = true;
    ++version;
}

uint64_t TextScreenVersion() { return version; }

std::string LastConsoleLine() { return openLine.empty() ? lastLine : openLine; }

void ResetConsole() {
    Blank();
    shown = false;
    lastLine.clear();
    openLine.clear();
}
