// The window under a real X display (skipped without one): its size and
// title, what it shows, and its keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/driver.hpp"
#include "platform/driver_file.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/sdl/sdl_driver.hpp"

namespace {

constexpr uint32_t kLightRed = 0xFFFF5555, kLightGrey = 0xFFAAAAAA, kBlack = 0xFF000000;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display";
        ResetGraphics();
        ResetConsole();
        ResetKeyboard();
        char pattern[] = "/tmp/vusk-window-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        WriteDriverFile();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        driver::Shutdown();
        driver::CloseDisplay();
        ResetGraphics();
        ResetConsole();
        ResetKeyboard();
        unsetenv("SDL_RENDER_DRIVER");
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

    // The standard palette, and a font whose 'A' is a full cell.
    static void WriteDriverFile() {
        DriverFile file{};
        const uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
        for (int i = 0; i < 16; ++i) file.palette[i] = {uint8_t(rgb[i] >> 16), uint8_t(rgb[i] >> 8), uint8_t(rgb[i])};
        file.font8['A'].fill(0xFF);
        file.font16['A'].fill(0xFF);
        const std::vector<uint8_t> bytes = EncodeDriverFile(file);
        std::ofstream("EGAVGA.BGI", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Waits long enough for a present, then reads what the window shows of a
    // picture of the given height, scaled by whole steps and centred.
    void Show(int height = kScreenHeight) {
        driver::WaitUntil(driver::MonotonicNs() + 50 * sdl::kMs);
        SDL_Surface* surface = SDL_GetWindowSurface(sdl::Window());
        ASSERT_NE(surface, nullptr);
        width_ = surface->w;
        scale_ = std::max(1, std::min(surface->w / kScreenWidth, surface->h / height));
        left_ = (surface->w - kScreenWidth * scale_) / 2;
        top_ = (surface->h - height * scale_) / 2;
        shot_.assign(static_cast<size_t>(surface->w) * surface->h, 0);
        ASSERT_EQ(SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                                    SDL_PIXELFORMAT_ARGB8888, shot_.data(), surface->w * 4),
                  0);
    }
    // A pixel of the picture (640 wide), through the window's whole scale.
    uint32_t At(int x, int y) const {
        return shot_[static_cast<size_t>(top_ + y * scale_) * width_ + left_ + x * scale_] | 0xFF000000u;
    }

    static void Press(SDL_Keycode sym, uint16_t mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym = {scancode, sym, mod, 0};
        SDL_PushEvent(&event);
        driver::Poll();
    }

    std::filesystem::path dir_, home_;
    std::vector<uint32_t> shot_;
    int width_ = 0, scale_ = 1, left_ = 0, top_ = 0;
};

}  // namespace

TEST_F(WindowTest, OpensAWindowNamedVuskAtAWholeScale) {
    ASSERT_TRUE(driver::OpenDisplay());
    SDL_Window* window = sdl::Window();
    EXPECT_STREQ(SDL_GetWindowTitle(window), "VUSK");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w % kScreenWidth, 0);
    EXPECT_EQ(h * kScreenWidth, w * kScreenHeight);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    if (w > kScreenWidth) {
        EXPECT_LE(w, usable.w);
        EXPECT_LE(h, usable.h);
    }
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
    driver::CloseDisplay();
    EXPECT_FALSE(sdl::WindowOpen());
}

TEST(NoDisplay, OpenDisplayFailsAndLeavesNothingOpen) {
    const char* had = std::getenv("DISPLAY");
    const std::string display = had ? had : "";
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_FALSE(driver::OpenDisplay());
    EXPECT_FALSE(sdl::WindowOpen());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    unsetenv("SDL_VIDEODRIVER");
    if (display.empty()) return;
    // And the display, when there is one again, opens.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(driver::OpenDisplay());
    driver::Shutdown();
    driver::CloseDisplay();
}

TEST_F(WindowTest, ShowsTheFramebufferAndThenTheTextScreen) {
    InitGraph(0, 0, "");
    ASSERT_EQ(GraphResult(), grOk);
    PutPixel(0, 0, 12);
    PutPixel(639, 479, 12);
    SetColor(12);
    OutTextXY(100, 100, "A");
    Show();
    EXPECT_EQ(At(0, 0), kLightRed);
    EXPECT_EQ(At(639, 479), kLightRed);
    EXPECT_EQ(At(1, 0), kBlack);
    EXPECT_EQ(At(104, 104), kLightRed);
    EXPECT_EQ(At(99, 104), kBlack);

    // Shown again only where it changed, and still right.
    PutPixel(0, 0, 0);
    PutPixel(320, 240, 12);
    Show();
    EXPECT_EQ(At(0, 0), kBlack);
    EXPECT_EQ(At(320, 240), kLightRed);
    EXPECT_EQ(At(104, 104), kLightRed);

    // After CloseGraph: the console in light grey on black, 8x16 cells.
    CloseGraph();
    WriteConsole("\nA");
    Show(kTextRows * 16);
    EXPECT_EQ(At(0, 16), kLightGrey);
    EXPECT_EQ(At(7, 31), kLightGrey);
    EXPECT_EQ(At(8, 16), kBlack);
    EXPECT_EQ(At(0, 15), kBlack);
    EXPECT_EQ(At(0, 32), kBlack);
}

TEST_F(WindowTest, TakesKeysAndKeepsAltEnterAndBreaksToItself) {
    ASSERT_TRUE(driver::OpenDisplay());
    Press(SDLK_a, KMOD_LSHIFT, SDL_SCANCODE_A);
    Press(SDLK_UP, 0, SDL_SCANCODE_UP);
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'A');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 72);
    EXPECT_TRUE(KeyBufferEmpty());

    // Alt+Enter goes to the window, not to the game.
    Press(SDLK_RETURN, KMOD_LALT, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(KeyBufferEmpty());
    EXPECT_TRUE(SDL_GetWindowFlags(sdl::Window()) & SDL_WINDOW_FULLSCREEN);
    Press(SDLK_RETURN, KMOD_LALT, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl::Window()) & SDL_WINDOW_FULLSCREEN);
    Press(SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_LSHIFT);
    EXPECT_TRUE(KeyBufferEmpty());
    EXPECT_FALSE(BreakRaised());

    Press(SDLK_PAUSE, KMOD_LCTRL, SDL_SCANCODE_PAUSE);
    EXPECT_TRUE(BreakRaised());
    ResetKeyboard();

    // The window's close button.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    driver::Poll();
    EXPECT_TRUE(BreakRaised());
}
