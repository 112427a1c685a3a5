// The window under a real X display (skipped without one): its size and
// title, what it shows, and its keys.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pc/calls.hpp"
#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/driver_file.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "tests/sdl/test_driver_file.hpp"

namespace {

constexpr uint32_t kLightRed = 0xFFFF5555, kLightGrey = 0xFFAAAAAA, kBlack = 0xFF000000;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display";
        Enter();
    }
    void Enter() {
        ResetGraphics();
        ResetConsole();
        ResetKeyboard();
        char pattern[] = "/tmp/vusk-window-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        home_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        WriteTestDriverFile();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        host::Shutdown();
        host::CloseDisplay();
        ResetGraphics();
        ResetConsole();
        ResetKeyboard();
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_VIDEODRIVER");
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

    // Waits long enough for a present, then reads what the window shows of a
    // picture of the given height, scaled by whole steps and centred.
    void Show(int height = kScreenHeight) {
        host::WaitUntil(host::MonotonicNs() + 50 * sdl::kMs);
        SDL_Surface* surface = SDL_GetWindowSurface(sdl::Window());
        ASSERT_NE(surface, nullptr);
        Read(surface);
        scale_ = std::max(1, std::min(surface->w / kScreenWidth, surface->h / height));
        left_ = (surface->w - kScreenWidth * scale_) / 2;
        top_ = (surface->h - height * scale_) / 2;
    }
    // What the window shows, as ARGB (the software renderer draws there too).
    void Read(SDL_Surface* surface) {
        width_ = surface->w;
        height_ = surface->h;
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
        host::Poll();
    }

    std::filesystem::path dir_, home_;
    std::vector<uint32_t> shot_;
    int width_ = 0, height_ = 0, scale_ = 1, left_ = 0, top_ = 0;
};

}  // namespace

TEST_F(WindowTest, OpensAWindowNamedVuskAtAWholeScale) {
    ASSERT_TRUE(host::OpenDisplay());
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
    host::CloseDisplay();
    EXPECT_FALSE(sdl::WindowOpen());
}

TEST(NoDisplay, OpenDisplayFailsAndLeavesNothingOpen) {
    const char* had = std::getenv("DISPLAY");
    const std::string display = had ? had : "";
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_FALSE(host::OpenDisplay());
    EXPECT_FALSE(sdl::WindowOpen());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    unsetenv("SDL_VIDEODRIVER");
    if (display.empty()) return;
    // And the display, when there is one again, opens.
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(host::OpenDisplay());
    host::Shutdown();
    host::CloseDisplay();
}

// Both ways of presenting: X11's window surface, and an SDL renderer, here
// the software one on SDL's offscreen driver (asked for by name), which
// draws into the window surface where the test reads it.
class PresentTest : public WindowTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "x11") return WindowTest::SetUp();
        setenv("SDL_VIDEODRIVER", GetParam().c_str(), 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        Enter();
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, PresentTest, ::testing::Values("x11", "offscreen"));

TEST_P(PresentTest, ShowsTheFramebufferAndThenTheTextScreen) {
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
    WriteConsole("\nA", {0, 0});
    Show(kTextRows * 16);
    EXPECT_EQ(At(0, 16), kLightGrey);
    EXPECT_EQ(At(7, 31), kLightGrey);
    EXPECT_EQ(At(8, 16), kBlack);
    EXPECT_EQ(At(0, 15), kBlack);
    EXPECT_EQ(At(0, 32), kBlack);
}

TEST_F(WindowTest, TakesKeysAndKeepsAltEnterAndBreaksToItself) {
    ASSERT_TRUE(host::OpenDisplay());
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
    host::Poll();
    EXPECT_TRUE(BreakRaised());
}

TEST(FitPicture, WholeStepsInAWindowAndTheFullHeightInFullscreen) {
    const struct {
        int width, height, picture;
        bool fullscreen;
        int left, top, shownWidth, shownHeight, step;
        bool filtered;
    } cases[] = {
        {1366, 768, 480, false, 363, 144, 640, 480, 1, false},
        {1366, 768, 480, true, 171, 0, 1024, 768, 2, true},     // 640x480 would leave 288 rows
        {1024, 768, 400, true, 0, 64, 1024, 640, 2, true},      // the text screen, width-bound
        {1920, 1080, 480, true, 320, 60, 1280, 960, 2, false},  // 120 rows left: under a fifth
        {1280, 1024, 480, true, 0, 32, 1280, 960, 2, false},
        {640, 480, 480, true, 0, 0, 640, 480, 1, false},
        {600, 400, 480, false, 0, 0, 640, 480, 1, false},       // smaller than the picture: cut
    };
    for (const auto& c : cases) {
        const sdl::Layout got = sdl::FitPicture(c.width, c.height, c.picture, c.fullscreen);
        EXPECT_EQ(got.left, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(got.top, c.top) << c.width << "x" << c.height;
        EXPECT_EQ(got.width, c.shownWidth) << c.width << "x" << c.height;
        EXPECT_EQ(got.height, c.shownHeight) << c.width << "x" << c.height;
        EXPECT_EQ(got.step, c.step) << c.width << "x" << c.height;
        EXPECT_EQ(got.filtered, c.filtered) << c.width << "x" << c.height;
    }
}

// 8x8 blocks of light red and black.
uint32_t Checker(int x, int y) { return (x / 8 + y / 8) % 2 ? kLightRed : kBlack; }

// A checker picture filled into the whole of a width x height shot at 4:3:
// each pixel the picture's there, or a blend where two blocks meet, never
// wider than one pixel.
void ExpectSharpChecker(const std::vector<uint32_t>& shot_, int width_, int height_) {
    const auto pureAt = [&](int x, int y) {
        const uint32_t c = shot_[static_cast<size_t>(y) * width_ + x] | 0xFF000000u;
        return c == kLightRed || c == kBlack;
    };
    // Rows where two rows of blocks meet are blends all along.
    int pure = 0, wrong = 0, wide = 0, blendRows = 0;
    bool blendRowAbove = false;
    for (int y = 0; y < height_; ++y) {
        bool anyPure = false;
        for (int x = 0; x < width_; ++x) anyPure |= pureAt(x, y);
        if (!anyPure) {
            ++blendRows;
            wide += blendRowAbove;
            blendRowAbove = true;
            continue;
        }
        blendRowAbove = false;
        for (int x = 0; x < width_; ++x) {
            if (!pureAt(x, y)) {
                wide += x > 0 && !pureAt(x - 1, y);
                continue;
            }
            ++pure;
            const int u = (2 * x + 1) * kScreenWidth / (2 * width_), v = (2 * y + 1) * kScreenHeight / (2 * height_);
            wrong += (shot_[static_cast<size_t>(y) * width_ + x] | 0xFF000000u) != Checker(u, v);
        }
    }
    EXPECT_LE(blendRows, kScreenHeight / 8);
    EXPECT_GT(pure, width_ * height_ * 6 / 10);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wide, 0);
}

TEST_P(PresentTest, FullscreenFillsTheScreenSharplyOrKeepsToTheRealWindow) {
    InitGraph(0, 0, "");
    ASSERT_EQ(GraphResult(), grOk);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) PutPixel(x, y, Checker(x, y) == kLightRed ? 12 : 0);
    Press(SDLK_RETURN, KMOD_LALT, SDL_SCANCODE_RETURN);
    host::WaitUntil(host::MonotonicNs() + 200 * sdl::kMs);
    SDL_Surface* surface = SDL_GetWindowSurface(sdl::Window());
    ASSERT_NE(surface, nullptr);
    Read(surface);
    if (GetParam() == "x11") {
        // No window manager: SDL assumes the desktop's size, but the X window
        // stays 640x480 and must show the picture whole, in its top-left.
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                ASSERT_EQ(shot_[static_cast<size_t>(y) * width_ + x] | 0xFF000000u, Checker(x, y)) << x << "," << y;
        return;
    }
    // The offscreen desktop, 1024x768.
    ASSERT_EQ(width_, 1024);
    ASSERT_EQ(height_, 768);
    ExpectSharpChecker(shot_, width_, height_);
}

// The same filter in software, for X11's window surface in fullscreen.
TEST(DrawFiltered, FillsTheScreenSharply) {
    std::vector<uint8_t> picture(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            picture[static_cast<size_t>(y) * kScreenWidth + x] = Checker(x, y) == kLightRed ? 12 : 0;
    uint32_t colours[16] = {};
    colours[12] = kLightRed;
    colours[0] = kBlack;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    const sdl::Layout layout = sdl::FitPicture(1024, 768, kScreenHeight, true);
    ASSERT_TRUE(layout.filtered);
    int first = 0, last = 0;
    sdl::DrawFiltered(picture.data(), kScreenHeight, layout, colours, 0, kScreenHeight - 1, surface, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 767);
    std::vector<uint32_t> shot(1024 * 768);
    for (int y = 0; y < 768; ++y)
        std::memcpy(&shot[static_cast<size_t>(y) * 1024], static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                    1024 * 4);
    ExpectSharpChecker(shot, 1024, 768);
    // One changed pixel: only the lines it reaches are drawn again.
    picture[240 * kScreenWidth + 320] = 15;
    colours[15] = 0xFFFFFFFF;
    sdl::DrawFiltered(picture.data(), kScreenHeight, layout, colours, 240, 240, surface, first, last);
    EXPECT_LE(first, 384);
    EXPECT_GE(last, 384);
    EXPECT_LE(last - first, 3);
    SDL_FreeSurface(surface);
}

TEST_F(WindowTest, EveryTicksPixelsInRowsApartShowAfterOneRefreshNoneSkipped) {
    InitGraph(0, 0, "");
    ASSERT_EQ(GraphResult(), grOk);
    Show();
    SDL_DisplayMode mode{};
    SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(sdl::Window()), &mode);
    const unsigned refreshMs = 1000 / static_cast<unsigned>(mode.refresh_rate > 0 ? mode.refresh_rate : 60) + 1;
    const uint32_t heads[4] = {0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF};
    for (int tick = 0; tick < 6; ++tick) {
        // Four heads, each a pixel in a row of its own, as a tick draws them.
        for (int i = 0; i < 4; ++i) PutPixel(100 + 100 * i + tick, 100 + 60 * i, 10 + i);
        Delay(refreshMs);
        Read(SDL_GetWindowSurface(sdl::Window()));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(At(100 + 100 * i + tick, 100 + 60 * i), heads[i]) << "tick " << tick << ", head " << i;
            EXPECT_EQ(At(100 + 100 * i + tick + 1, 100 + 60 * i), kBlack) << "tick " << tick << ", head " << i;
        }
        EXPECT_EQ(At(150, 130), kBlack) << "between the rows";
    }
}

// A break on the idle page, whose wait blocks on events: the program wakes
// from the wait, takes the break as its key and ends with "^C" and 255.
TEST_F(WindowTest, ASignalWakesTheIdlePageAndBreaks) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        InitGraph(0, 0, "");
        SetColor(12);
        OutTextXY(0, 0, "A");
        while (!KeyPressed()) OutTextXY(0, 0, "A");  // the page drawn again the same, as the settings loop does
        std::fputs("woke\n", stdout);
        std::fflush(stdout);
        ReadKey();
        _exit(1);
    }
    close(out[1]);
    usleep(400'000);  // past the start, into the blocked wait
    kill(child, SIGTERM);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(output, "woke\n^C\n");
}
