// The SDL driver on real devices: signals, the timer tick with and without
// an audio device and, under an X display, the window and its keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/driver.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/sdl/sdl_driver.hpp"
#include "platform/speaker.hpp"
#include "platform/timer.hpp"

namespace {

std::atomic<int> ticks{0};
void CountTick() { ++ticks; }
// A tone on every other tick, as a tune of one-tick notes with rests.
void BeepEveryOtherTick() {
    if (++ticks % 2) Sound(1000);
    else NoSound();
}

// A fresh PC whose driver is shut down again after each test.
class SdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ticks = 0;
        ResetKeyboard();
        ResetSpeaker();
        ResetGraphics();
        ResetConsole();
        RestoreTimerVector();
    }
    void TearDown() override {
        RestoreTimerVector();
        NoSound();
        driver::Shutdown();
        unsetenv("SDL_AUDIODRIVER");
        ResetKeyboard();
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// A temporary directory, left again at the end.
struct TempDir {
    std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::path dir;
    TempDir() {
        char pattern[] = "/tmp/vusk-sdl-test-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
    }
    ~TempDir() {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
};

}  // namespace

TEST_F(SdlTest, SignalsBreakTheProgram) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ResetKeyboard();
        std::raise(signal);
        EXPECT_TRUE(BreakRaised()) << signal;
        EXPECT_TRUE(KeyPressed()) << signal;
    }
}

TEST_F(SdlTest, ASignalEndsAnInputWaitAtOnce) {
    std::thread sender([] {
        Sleep(50);
        kill(getpid(), SIGTERM);
    });
    const int64_t start = driver::MonotonicNs();
    EXPECT_TRUE(driver::WaitForInput(start + 5'000 * sdl::kMs));
    sender.join();
    // Loose on purpose: the wait looks for a break every few milliseconds,
    // and a loaded machine may be slow; five seconds would mean it did not.
    EXPECT_LT(driver::MonotonicNs() - start, 1'000 * sdl::kMs);
}

TEST_F(SdlTest, TimerTicksRunWithoutAnAudioDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetIntVec(kTimerVector, &CountTick);
    // Real time, loosely: about 9 ticks are due in half a second; this only
    // shows that they come at all, not how exactly (a loaded machine).
    Sleep(500);
    EXPECT_GE(ticks.load(), 3);
    EXPECT_LE(ticks.load(), 30);
    // After Shutdown no handler runs, even one still on the vector.
    driver::Shutdown();
    const int stopped = ticks.load();
    Sleep(150);
    EXPECT_EQ(ticks.load(), stopped);
}

TEST_F(SdlTest, EachToneLastsExactlyOneTick) {
    // The disk audio device writes what the callback renders to a file: the
    // ticks, counted in samples, must fall 65536 / 1193182 s apart to the sample.
    TempDir temp;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (temp.dir / "audio.raw").c_str(), 1);
    SetIntVec(kTimerVector, &BeepEveryOtherTick);
    Sleep(600);
    RestoreTimerVector();
    NoSound();
    driver::Shutdown();
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(temp.dir / "audio.raw", std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    ASSERT_GT(samples.size(), 48000u / 4) << "the disk device wrote too little";
    // A tone starts where the silence before it ends.
    std::vector<size_t> onsets;
    for (size_t i = 1, silent = 0; i < samples.size(); ++i) {
        silent = samples[i - 1] == 0 ? silent + 1 : 0;
        if (samples[i] != 0 && silent > 100) onsets.push_back(i);
    }
    ASSERT_GE(onsets.size(), 3u);
    const double twoTicks = 2.0 * 48000.0 * kTickDivisor / 1193182.0;
    for (size_t i = 1; i < onsets.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]), twoTicks, 1.0) << "tone " << i;
    }
}
