// The round set-up restarts the tune while the tune player runs on another
// thread, ticking as fast as it can: the restart must never be lost.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "state/game_state.hpp"
#include "engine/round_setup.hpp"
#include "files/tune.hpp"
#include "files/tune_position.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"
#include "tests/pc_fixture.hpp"

namespace {

// Far from 0 and far from the end of the tune, so that a lost restart shows
// as a position above it and not as a wrap back to small numbers.
constexpr uint16_t kWellUnderWay = 16000;
// Set-ups until this many had ticks running beside them, or at most kMaxRounds.
constexpr int kOverlapsWanted = 2000;
constexpr int kMaxRounds = 20000;
// Start-stop cycles of the tune with the timer firing throughout.
constexpr int kStopCycles = 10000;

// A timer that fires as fast as it can until it is parked. Parked means: no
// tick is running and none starts until the timer runs again.
class Ticker {
public:
    Ticker() : thread_([this] { Loop(); }) {}
    ~Ticker() {
        quit_ = true;
        thread_.join();
    }
    void Run() { run_ = true; }
    void Park() {
        run_ = false;
        const uint64_t seen = parks_.load();
        while (parks_.load() == seen) std::this_thread::yield();
    }
    uint64_t Ticks() const { return ticks_.load(); }

private:
    void Loop() {
        while (!quit_) {
            if (!run_) {
                ++parks_;
                std::this_thread::yield();
                continue;
            }
            FireTimerTick();
            // A machine with fewer cores than threads gets to run the set-up too.
            if ((++ticks_ & 63) == 0) std::this_thread::yield();
        }
    }
    std::atomic<bool> run_{false};
    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> parks_{0};
    std::atomic<uint64_t> ticks_{0};
    std::thread thread_;
};

class RaceTest : public PcTest {
protected:
    void TearDown() override {
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
        PcTest::TearDown();
    }
};

TEST_F(RaceTest, RoundSetUpNeverLosesTheTuneRestartToARunningPlayer) {
    // The longest tune, one pitch throughout, so the speaker log stays short.
    std::vector<uint8_t> tune{0xFF, 0x7F};
    for (int i = 0; i < 32767; ++i) tune.insert(tune.end(), {0xB8, 0x01});
    WriteFile("vusk.zsn", tune);
    OpenGraphics();
    settings.playerCount = 4;
    settings.gameSpeed = 3;
    StartTune();

    int rounds = 0;
    int conclusive = 0;
    int overlapped = 0;
    {
        Ticker ticker;
        ticker.Park();
        for (; rounds < kMaxRounds && overlapped < kOverlapsWanted; ++rounds) {
            const int round = rounds;
            settings.level = static_cast<uint8_t>(1 + round % 4);
            tunePos = kWellUnderWay;
            const uint64_t before = ticker.Ticks();
            ticker.Run();
            while (ticker.Ticks() == before) std::this_thread::yield();  // the player is running
            const uint64_t setUpStarts = ticker.Ticks();
            SetUpRound();
            overlapped += ticker.Ticks() > setUpStarts;
            ticker.Park();
            const uint64_t ticks = ticker.Ticks() - before;
            const unsigned pos = tunePos.load();
            // From the restart on each tick moves one entry: the position is
            // at most the ticks of this round. A lost restart leaves it above
            // kWellUnderWay, as long as the ticks cannot reach the end.
            if (ticks + kWellUnderWay >= kTuneEntries - 1) continue;
            ++conclusive;
            ASSERT_LE(pos, ticks) << "round " << round << ": the restart to 0 was lost";
        }
    }
    StopTune();
    EXPECT_FALSE(SpeakerOn());
    EXPECT_EQ(HeapInUse(), 0u);
    EXPECT_GT(conclusive, rounds / 2);
    // The check means something only when the player really ran beside the
    // set-up, which takes a core of its own; a busy machine may give none.
    if (overlapped < 200) {
        GTEST_SKIP() << "the tune player ran beside only " << overlapped << " of " << rounds
                     << " set-ups: no core was free for it";
    }
}

TEST_F(RaceTest, StopTuneUnhooksThePlayerBeforeItSilencesTheSpeaker) {
    // One tone in every entry: each tick of the player sounds it.
    WriteFile("vusk.zsn", {3, 0, 0xB8, 0x01, 0xB8, 0x01, 0xB8, 0x01});
    OpenGraphics();
    int cycles = 0;
    int overlapped = 0;
    {
        Ticker ticker;
        ticker.Run();
        for (; cycles < kStopCycles; ++cycles) {
            StartTune();
            while (!SpeakerOn()) std::this_thread::yield();  // the player sounds
            const uint64_t stopStarts = ticker.Ticks();
            StopTune();
            overlapped += ticker.Ticks() > stopStarts;
            ASSERT_FALSE(SpeakerOn()) << "cycle " << cycles << ": the player sounded after the stop";
            ASSERT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
        }
        ticker.Park();
    }
    EXPECT_FALSE(SpeakerOn());
    EXPECT_EQ(HeapInUse(), 0u);
    if (overlapped < kStopCycles / 10) {
        GTEST_SKIP() << "the tune player ran beside only " << overlapped << " of " << cycles
                     << " stops: no core was free for it";
    }
}

}  // namespace
