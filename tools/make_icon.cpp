// Draws the game's icon from its own pixels: the settings screen is shown on
// the headless PC and the four letters of its title "V U S K" are lifted
// from the screen, set two over two on black, and scaled by whole steps, so
// every size stays sharp.
//   make_icon EGAVGA.BGI ICON_DIR WINDOW_ICON_HEADER
// writes ICON_DIR/hicolor/NxN/apps/vusk.png for N = 16 ... 256 and the 64x64
// window icon as RGBA bytes for the SDL host;
//   make_icon --page EGAVGA.BGI DIR
// writes the web page's DIR/vusk-192.png and DIR/vusk-512.png.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/pc/calls.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/headless/headless.hpp"
#include "screens/settings_screen.hpp"
#include "state/game_state.hpp"

namespace fs = std::filesystem;

namespace {

// Where the settings screen draws its title: size 2, light red.
constexpr int kTitleX = 265;
constexpr int kTitleY = 40;
constexpr int kTitleColour = 12;
constexpr int kGlyph = 8;
constexpr int kBase = 2 * kGlyph;
constexpr std::array<int, 6> kSizes{16, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;
constexpr std::array<int, 2> kPageSizes{192, 512};

using Image = std::vector<uint8_t>;  // RGBA rows

[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "make_icon: " << why << "\n";
    std::exit(1);
}

// The settings screen as the game draws it, in a scratch directory with the
// driver file and the default keys.
void ShowTitle(const fs::path& driverFile, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy_file(driverFile, scratch / "EGAVGA.BGI");
    {
        std::ofstream keys(scratch / "vusk.cfg", std::ios::binary);
        for (const auto& player : kDefaultKeys)
            keys.write(reinterpret_cast<const char*>(player.data()), static_cast<std::streamsize>(player.size()));
    }
    const fs::path home = fs::current_path();
    fs::current_path(scratch);
    headless::Reset();
    settings.playerCount = 2;
    settings.level = 1;
    settings.gameSpeed = 2;
    settings.winsToEnd = 5;
    settings.soundOn = 'N';
    InitGraph(0, 0, "");
    if (GraphResult() != grOk) Fail("cannot open the headless screen with " + driverFile.string());
    headless::Type("\x1b");
    ShowSettingsScreen();
    fs::current_path(home);
    fs::remove_all(scratch);
}

// The letters V, U, S and K of the title, each an 8x8 cell, two over two.
std::array<uint8_t, kBase * kBase> Letters() {
    std::array<uint8_t, kBase * kBase> base{};
    for (int letter = 0; letter < 4; ++letter) {
        // Every second character of "V U S K"; size 2 draws a glyph pixel as 2x2.
        const int left = kTitleX + letter * 2 * 2 * kGlyph;
        int lit = 0;
        for (int y = 0; y < kGlyph; ++y)
            for (int x = 0; x < kGlyph; ++x) {
                const int colour = GetPixel(left + 2 * x, kTitleY + 2 * y);
                if (colour != 0 && colour != kTitleColour) Fail("the title is not where the icon looks for it");
                lit += colour != 0;
                base[(letter / 2 * kGlyph + y) * kBase + letter % 2 * kGlyph + x] = static_cast<uint8_t>(colour);
            }
        if (lit == 0) Fail("the title is not where the icon looks for it");
    }
    return base;
}

Image Scaled(const std::array<uint8_t, kBase * kBase>& base, int size) {
    const int step = size / kBase;
    Image image(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto& rgb = Palette()[base[(y / step) * kBase + x / step]];
            uint8_t* p = &image[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 255;
        }
    return image;
}

// libpng reports errors by longjmp: nothing here changes after the setjmp.
bool WritePng(FILE* out, int size, const Image& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &image[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void SavePng(const fs::path& path, int size, const Image& image) {
    fs::create_directories(path.parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) Fail("cannot write " + path.string());
    const bool written = WritePng(out, size, image);
    if (std::fclose(out) != 0 || !written) Fail("cannot write " + path.string());
}

void SaveHeader(const fs::path& path, const Image& image) {
    std::ofstream out(path);
    out << "// The window's icon, 64x64 RGBA: written by tools/make_icon.\n#pragma once\n#include <cstdint>\n\n"
        << "inline constexpr int kWindowIconSize = " << kWindowIconSize << ";\n"
        << "inline constexpr uint8_t kWindowIconRgba[] = {";
    for (size_t i = 0; i < image.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int{image[i]} << ",";
    out << "\n};\n";
    if (!out) Fail("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    const bool page = argc == 4 && std::string(argv[1]) == "--page";
    if (argc != 4) {
        std::cerr << "usage: make_icon EGAVGA.BGI ICON_DIR WINDOW_ICON_HEADER\n"
                     "       make_icon --page EGAVGA.BGI DIR\n";
        return 2;
    }
    const fs::path driverFile = fs::absolute(argv[page ? 2 : 1]);
    const fs::path iconDir = fs::absolute(argv[page ? 3 : 2]);
    try {
        ShowTitle(driverFile, iconDir / "scratch");
    } catch (const std::exception& e) {
        Fail(std::string("the settings screen did not show: ") + e.what());
    } catch (const headless::HaltException& halt) {
        Fail("the settings screen stopped with exit code " + std::to_string(halt.code));
    }
    const auto base = Letters();
    if (page) {
        for (int size : kPageSizes) SavePng(iconDir / ("vusk-" + std::to_string(size) + ".png"), size, Scaled(base, size));
        return 0;
    }
    for (int size : kSizes) {
        const std::string n = std::to_string(size);
        SavePng(iconDir / "hicolor" / (n + "x" + n) / "apps" / "vusk.png", size, Scaled(base, size));
    }
    SaveHeader(argv[3], Scaled(base, kWindowIconSize));
    return 0;
}
