// The SDL driver on real devices: signals, the timer tick with and without
// an audio device and, under an X display, the window and its keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/calls.hpp"
#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"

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
        host::Shutdown();
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) unsetenv(name);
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
    alarm(0);  // a signal ends the process a second later unless it stopped by then
}

TEST_F(SdlTest, ASignalEndsAnInputWaitAtOnce) {
    std::thread sender([] {
        Sleep(50);
        kill(getpid(), SIGTERM);
    });
    const int64_t start = host::MonotonicNs();
    EXPECT_TRUE(host::WaitForInput(start + 5'000 * sdl::kMs));
    sender.join();
    alarm(0);
    // Loose on purpose: the wait looks for a break every few milliseconds,
    // and a loaded machine may be slow; five seconds would mean it did not.
    EXPECT_LT(host::MonotonicNs() - start, 1'000 * sdl::kMs);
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
    host::Shutdown();
    const int stopped = ticks.load();
    Sleep(150);
    EXPECT_EQ(ticks.load(), stopped);
}

namespace {

// The samples that the disk audio device wrote while BeepEveryOtherTick
// ran for ms; delayMs is its pace (nullptr: a real device's, "0": as fast
// as it can).
std::vector<int16_t> RecordBeeps(const char* delayMs, int ms, int64_t& ranNs) {
    TempDir temp;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (temp.dir / "audio.raw").c_str(), 1);
    if (delayMs) setenv("SDL_DISKAUDIODELAY", delayMs, 1);
    const int64_t start = host::MonotonicNs();
    SetIntVec(kTimerVector, &BeepEveryOtherTick);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    RestoreTimerVector();
    NoSound();
    host::Shutdown();
    ranNs = host::MonotonicNs() - start;
    std::ifstream in(temp.dir / "audio.raw", std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);) samples.push_back(s);
    return samples;
}

}  // namespace

TEST_F(SdlTest, EachToneLastsExactlyOneTick) {
    // The ticks, counted in samples, must fall 65536 / 1193182 s apart to the
    // sample, also on a device that calls back faster than real time, which
    // must not get ahead of the clock either.
    for (const char* delay : {static_cast<const char*>(nullptr), "0"}) {
        const std::string name = delay ? "no delay" : "the driver's pace";
        int64_t ranNs = 0;
        const std::vector<int16_t> samples = RecordBeeps(delay, 600, ranNs);
        ASSERT_GT(samples.size(), 48000u / 4) << name << ": the disk device wrote too little";
        // A tone starts where the silence before it ends.
        std::vector<size_t> onsets;
        for (size_t i = 1, silent = 0; i < samples.size(); ++i) {
            silent = samples[i - 1] == 0 ? silent + 1 : 0;
            if (samples[i] != 0 && silent > 100) onsets.push_back(i);
        }
        ASSERT_GE(onsets.size(), 3u) << name;
        // The last tone no further on than the run and a device's lead (the
        // device may write silence fast while it closes).
        EXPECT_LT(static_cast<double>(onsets.back()), (ranNs / 1e9 + 0.2) * 48000) << name << ": ahead of the clock";
        const double twoTicks = 2.0 * 48000.0 * kTickDivisor / 1193182.0;
        for (size_t i = 1; i < onsets.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(onsets[i] - onsets[i - 1]), twoTicks, 1.0) << name << ", tone " << i;
        }
    }
}

TEST_F(SdlTest, TheTickKeepsThePitRateWhateverTheDevice) {
    // Without a device, on one that calls back as fast as it can, and on one
    // that is lost at once (its file cannot be written): the tick keeps the
    // monotonic clock. A few seconds here; bench/ measures a minute.
    struct Device {
        const char* name;
        const char* driver;
        const char* file;
        const char* delayMs;
    };
    TempDir temp;
    const std::string file = (temp.dir / "audio.raw").string();
    for (const Device& d : {Device{"no device", "dummy", nullptr, nullptr}, Device{"fast", "disk", file.c_str(), "0"},
                            Device{"lost", "disk", "/dev/full", nullptr}}) {
        setenv("SDL_AUDIODRIVER", d.driver, 1);
        if (d.file) setenv("SDL_DISKAUDIOFILE", d.file, 1);
        if (d.delayMs) setenv("SDL_DISKAUDIODELAY", d.delayMs, 1);
        ticks = 0;
        SetIntVec(kTimerVector, &CountTick);
        // From the first second on, past the device's start.
        Sleep(1000);
        const int64_t from = host::MonotonicNs();
        const int first = ticks.load();
        Sleep(4000);
        const double due = static_cast<double>(host::MonotonicNs() - from) * 1193182.0 / 65536.0 / 1e9;
        const int counted = ticks.load() - first;
        RestoreTimerVector();
        host::Shutdown();
        for (const char* name : {"SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) unsetenv(name);
        // Within two ticks in four seconds (a lost device's callback, paced
        // by whole milliseconds, would be five ahead).
        EXPECT_NEAR(counted, due, 2.0) << d.name;
    }
}

TEST_F(SdlTest, NoDeviceIsOneLineOnStandardError) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    SetIntVec(kTimerVector, &BeepEveryOtherTick);
    Sleep(300);
    RestoreTimerVector();
    NoSound();
    host::Shutdown();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The game plays on: its ticks come all the same.
    EXPECT_GE(ticks.load(), 3);
    EXPECT_EQ(said.rfind("vusk: no sound: ", 0), 0u) << said;
    EXPECT_NE(said.find("no-such-driver"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.back(), '\n');
}
