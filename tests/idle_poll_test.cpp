// The idle rule: only a loop that polls and polls again, with nothing
// between, sleeps for the next key; its sleep ends at the key, and at
// whatever else could change what the loop waits for (the clock it reads,
// the timer handler). A tick never sleeps, the first after the settings
// screen included. On the headless PC a sleep with no end beyond the
// script's last key is a ScriptExhausted, so a loop the rule left asleep
// for ever fails here.
#include <functional>

#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/idle.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/timer.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

constexpr uint8_t kLeftArrow = 75;
constexpr int64_t kMs = headless::kMs;

class IdlePollTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        WriteFile("vusk.cfg", {72, 80, 75, 77, '8', '5', '4', '6', 'd', 'x', 'z', 'c', 'j', 'n', 'b', 'm'});
        OpenGraphics();
        settings = {2, 1, 2, 5, 'N', 0};
        lastKey = 100;
        ticks = 0;
    }
    void TearDown() override {
        RestoreTimerVector();
        PcTest::TearDown();
    }
    static inline int ticks = 0;
    static void CountTick() { ++ticks; }
    static void TypeOnSecondTick() {
        if (++ticks == 2) PushKey('x', 45);
    }
};

TEST_F(IdlePollTest, TheSettingsPageWaitsForItsKeyWithoutSpinning) {
    // A page that never waited would never see the virtual clock reach the key.
    headless::TypeAt(500 * kMs, '\r');
    ShowSettingsScreen();
    EXPECT_EQ(lastKey, 13);
    EXPECT_EQ(headless::Now(), 500 * kMs);
}

TEST_F(IdlePollTest, OnlyPollsWithNothingBetweenSleep) {
    struct Case {
        const char* what;
        bool textScreen;
        std::function<void(int)> between;
        bool sleeps;
    };
    const Case cases[] = {
        {"nothing", false, [](int) {}, true},
        {"a pixel drawn", false, [](int i) { PutPixel(i, 100, 1 + i % 15); }, false},
        {"a line on the text screen", true, [](int) { WriteConsole("x\n", {0, 0}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        OpenGraphics();
        if (c.textScreen) CloseGraph();
        headless::TypeAt(300 * kMs, ' ');
        int polls = 0;
        while (polls < 20 && !KeyPressed()) c.between(polls++);
        // A loop that sleeps meets the key at its time, at its second poll;
        // one with work between its polls lets no time pass.
        EXPECT_EQ(headless::Now(), c.sleeps ? 300 * kMs : 0);
        EXPECT_EQ(polls, c.sleeps ? 1 : 20);
    }
}

TEST_F(IdlePollTest, ALoopThatReadsTheClockWakesWhenItMoves) {
    uint16_t h, m, s, c;
    GetTime(h, m, s, c);
    const uint16_t first = c;
    int polls = 0;
    while (c == first && !KeyPressed()) {
        GetTime(h, m, s, c);
        ++polls;
    }
    // The clock moves with the timer tick: the loop sees it within 8 ms.
    const int64_t day = 10 * 3600 * headless::kSecond;  // the headless PC's time of day at 0
    const int64_t moved = TickBeginsNs(TicksIn(day) + 1) - day;
    EXPECT_NE(c, first);
    EXPECT_EQ(headless::TimerTicksFired(), 1);
    EXPECT_GE(headless::Now(), moved);
    EXPECT_LE(headless::Now(), moved + idle::kClockLoopNs);
    EXPECT_GT(polls, 2);
}

TEST_F(IdlePollTest, WhileAHandlerIsOnTheTickNoWaitOutlastsIt) {
    // A loop that waits for what the handler does, reading no clock.
    SetIntVec(kTimerVector, &CountTick);
    while (!KeyPressed() && ticks < 3) {
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_LT(headless::Now(), 3 * 55 * kMs + kMs);

    // A key that the handler types ends ReadKey's wait.
    ticks = 0;
    SetIntVec(kTimerVector, &TypeOnSecondTick);
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_EQ(ticks, 2);
}

TEST_F(IdlePollTest, TheFirstTickOfAMatchWaitsOnlyItsDelay) {
    headless::Type("\r");
    ShowSettingsScreen();
    SetUpRound();
    const int64_t start = headless::Now();
    // A key typed 3 ms into the first tick is the second tick's.
    headless::TypeAt(start + 3 * kMs, 0, kLeftArrow);
    RunTick();
    // Two players at speed 2: the absent records are out, so 5 ms.
    EXPECT_EQ(headless::Now() - start, 5 * kMs);
    RunTick();
    // Player 1 went up in the first tick, then turned: its second pixel is
    // above its first, not beside it.
    EXPECT_EQ(Pixel(213, 400), 10);
    EXPECT_EQ(Pixel(213, 399), 10);
    EXPECT_EQ(Pixel(212, 400), 0);
    EXPECT_EQ(players[1].dx, -1);
}

}  // namespace
