#include "platform/pc/calls.hpp"
#include "platform/pc/random.hpp"
#include "tests/pc_fixture.hpp"

namespace {

using headless::kMs;

TEST_F(PcTest, DelayWaitsExactlyItsMilliseconds) {
    for (unsigned ms : {1u, 5u, 10u, 15u}) {
        const int64_t before = headless::Now();
        Delay(ms);
        EXPECT_EQ(headless::Now() - before, ms * kMs) << ms;
    }
}

TEST_F(PcTest, DelayZeroWaitsOutTheMillisecondSinceTheLastDelay) {
    Delay(3);
    const int64_t end = headless::Now();
    Delay(0);
    EXPECT_EQ(headless::Now(), end + kMs);
    headless::Advance(5 * kMs);  // the game was busy for longer than that
    const int64_t busy = headless::Now();
    Delay(0);
    EXPECT_EQ(headless::Now(), busy);
}

TEST_F(PcTest, GetTimeMovesInTimerTickSteps) {
    headless::SetTimeOfDay(10, 15, 30, 50);
    uint16_t h, m, s, hs;
    GetTime(h, m, s, hs);
    // 10:15:30.50 lies in the tick that began at 10:15:30.4666.
    EXPECT_EQ(std::vector<int>({h, m, s, hs}), std::vector<int>({10, 15, 30, 46}));
    Delay(15);  // 10:15:30.515, still the same tick
    GetTime(h, m, s, hs);
    EXPECT_EQ(hs, 46);
    Delay(15);  // 10:15:30.53: the next tick began at 30.5215
    GetTime(h, m, s, hs);
    EXPECT_EQ(hs, 52);
}

TEST_F(PcTest, TimerTicksFireEveryTickOfTheClock) {
    headless::SetTimeOfDay(0, 0, 0, 0);
    headless::Advance(headless::kSecond * 10);
    EXPECT_EQ(headless::TimerTicksFired(), 182);  // 18.2065 a second
}

TEST_F(PcTest, RandomFromSeedZero) {
    std::vector<int> first;
    for (int i = 0; i < 6; ++i) first.push_back(Random(100));
    EXPECT_EQ(first, std::vector<int>({0, 3, 86, 20, 27, 67}));
    for (int i = 0; i < 1000; ++i) {
        const int r = Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
    }
}

TEST_F(PcTest, RandomizeSeedsFromTheTimeOfDay) {
    headless::SetTimeOfDay(10, 15, 30, 50);  // GetTime gives 10:15:30.46
    Randomize();
    EXPECT_EQ(RandSeed(), (30u << 24) + (46u << 16) + (10u << 8) + 15u);
    // Two seeds within one tick are equal, so they draw alike.
    const int a = Random(1000);
    Delay(20);
    Randomize();
    EXPECT_EQ(Random(1000), a);
}

}  // namespace
