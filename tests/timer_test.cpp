/*
 * Checks the timer vector, the speaker, the heap and the ways a program stops, mostly through the
 * virtual clock. One test fires ticks from a real second thread instead, to show that swapping the
 * handler waits for a running one. CountingHandler and its three atomics are shared by the tests,
 * so a test that relies on a value resets it first.
 */
#include <atomic>
#include <thread>

#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/stop.hpp"
#include "platform/pc/timer.hpp"
#include "tests/pc_fixture.hpp"

namespace {

std::atomic<int> ticks{0};
std::atomic<bool> inside{false};
std::atomic<bool> overlap{false};
void CountingHandler() {
    // The exchange finds the flag already set if a second call enters before the first has left.
    // The sleep that follows keeps the handler busy long enough for such an overlap to show.
    if (inside.exchange(true)) overlap = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++ticks;
    // Cleared last, after the count has gone up, so a false flag means that this call will not
    // change ticks any more.
    inside = false;
}
void OtherHandler() {}

TEST_F(PcTest, TheVectorStartsAsAHandlerThatDoesNothing) {
    EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
    headless::Advance(headless::kSecond);
    EXPECT_TRUE(headless::SpeakerLog().empty());
}

TEST_F(PcTest, AHookedHandlerRunsAtEveryTick) {
    ticks = 0;
    SetIntVec(kTimerVector, &CountingHandler);
    EXPECT_EQ(GetIntVec(kTimerVector), &CountingHandler);
    headless::Advance(headless::kSecond);
    SetIntVec(kTimerVector, &DefaultTimerHandler);
    const int counted = ticks;
    // The PC timer ticks about 18.2 times a second, so one second holds 18 or 19 ticks depending
    // on where it starts.
    EXPECT_GE(counted, 18);
    EXPECT_LE(counted, 19);
    headless::Advance(headless::kSecond);
    EXPECT_EQ(ticks, counted);
}

TEST_F(PcTest, SetIntVecReturnsOnlyWhenTheOldHandlerHasFinished) {
    ticks = 0;
    overlap = false;
    SetIntVec(kTimerVector, &CountingHandler);
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop) FireTimerTick();
    });
    while (ticks < 5) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        SetIntVec(kTimerVector, &OtherHandler);
        ASSERT_FALSE(inside.load());  // no CountingHandler is still inside
        const int frozen = ticks;
        // Longer than the 200 microseconds the handler sleeps, so a call that was still under way
        // would normally raise the count in this time.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        ASSERT_EQ(ticks.load(), frozen);
        SetIntVec(kTimerVector, &CountingHandler);
    }
    stop = true;
    timer.join();
    SetIntVec(kTimerVector, &DefaultTimerHandler);
    EXPECT_FALSE(overlap.load());
}

TEST_F(PcTest, SoundSetsTheTimerDivisor) {
    struct Case {
        unsigned hz;
        uint32_t divisor;
    };
    // The division drops the fraction: 20000 Hz gives 59, and the tone that sounds is 1193182 /
    // 59, about 20223 Hz.
    for (auto [hz, divisor] : {Case{440, 2711}, Case{19, 62799}, Case{1000, 1193}, Case{20000, 59}}) {
        Sound(hz);
        EXPECT_TRUE(SpeakerOn());
        EXPECT_EQ(SpeakerDivisor(), divisor) << hz;
        EXPECT_DOUBLE_EQ(SpeakerHz(), 1193182.0 / divisor);
    }
    Sound(440);
    // 18 Hz would need a divisor above 65535, more than the timer's 16 bits hold, while 19 Hz
    // still fits with 62799.
    Sound(18);  // too low for the timer: nothing changes
    Sound(0);
    EXPECT_EQ(SpeakerDivisor(), 2711u);
    NoSound();
    EXPECT_FALSE(SpeakerOn());
    const auto& log = headless::SpeakerLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_FALSE(log.back().on);
    EXPECT_NEAR(log[0].hz, 440.1, 0.05);
}

TEST_F(PcTest, EveryStopRestoresTheVectorAndSilencesTheSpeaker) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        headless::Reset();
        SetIntVec(kTimerVector, &CountingHandler);
        Sound(880);
        int code = ExitCode([&] {
            if (kind == 0) Halt(0);
            if (kind == 1) RunError(101, {0x0003, 0x002A});
            headless::BreakAt(0);
            headless::Advance(1);
            ReadKey();
        });
        EXPECT_EQ(code, std::vector<int>({0, 101, 255})[kind]);
        EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
        EXPECT_FALSE(SpeakerOn());
        EXPECT_FALSE(headless::SpeakerLog().back().on);
    }
}

TEST_F(PcTest, RuntimeErrorReportNamesCodeAndCallSite) {
    EXPECT_EQ(ExitCode([] { RunError(2, {0x0003, 0x00A1}); }), 2);
    EXPECT_EQ(Console(), "Runtime error 002 at 0003:00A1.\n");
}

TEST_F(PcTest, HeapWithoutMemoryStopsWith203) {
    void* block = GetMem(65534, {1, 1});
    EXPECT_EQ(HeapInUse(), 65534u);
    // Given back first, so that the failure below is due to the limit alone.
    FreeMem(block, 65534);
    SetHeapLimit(1000);
    EXPECT_EQ(ExitCode([] { GetMem(65534, {0x0004, 0x0010}); }), 203);
    EXPECT_EQ(Console(), "Runtime error 203 at 0004:0010.\n");
}

}  // namespace
