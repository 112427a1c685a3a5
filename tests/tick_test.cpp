/*
 * Drives the game one RunTick at a time on a virtual screen, clock and keyboard, and checks what a
 * tick leaves in the pixels, the player records, the win counters and the elapsed time. The
 * expected values show the order inside a tick: the pixel under a head is read, then coloured,
 * then the head steps on, so an obstacle one step ahead is felt a tick later. A test fills in the
 * global settings, calls SetUpRound and then ticks; positions and directions are changed after
 * SetUpRound, before the tick that is to see them.
 */
#include <array>
#include <vector>

#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

class TickTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings = {2, 1, 2, 50, 'N', 0};
    }
    // A white dot where the head stands: the player is out in the next tick.
    static void Block(int i) { PutPixel(players[i].x, players[i].y, 15); }
    static int TotalWins() { return players[1].wins + players[2].wins + players[3].wins + players[4].wins; }
    // A record out of play is parked at (1, 1), and once the round is decided the winner is parked
    // too. One record with both coordinates off 1 means the round goes on.
    static bool Decided() {
        for (int i = 1; i <= 4; ++i)
            if (players[i].x != 1 && players[i].y != 1) return false;
        return true;
    }
    // Counts white in the band where the prompt stands, so a dot that Block puts inside this band
    // would pass for the prompt.
    static bool PromptShown() { return CountColour(80, 230, 511, 245, 15) > 0; }
    // Virtual milliseconds that one tick took.
    static int64_t TimedTick() {
        const int64_t start = headless::Now();
        RunTick();
        return (headless::Now() - start) / headless::kMs;
    }
};

struct ColourCase {
    int colour;
    int ghostMode;
    bool out;
};

TEST_F(TickTest, AHeadOnALitPixelIsOutAndGhostModeSparesOnlyTrails) {
    const ColourCase cases[] = {
        {4, 0, true},  {12, 0, true}, {15, 0, true}, {13, 0, true}, {10, 0, true}, {9, 0, true},
        {4, 1, true},  {12, 1, true}, {15, 1, true}, {9, 1, true},  {13, 1, false}, {10, 1, false},
        {6, 1, false}, {3, 1, false},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colour << " ghost " << c.ghostMode);
        // Cleared for each case, so that the 1 or 0 expected below comes from this round alone.
        players[2].wins = 0;
        settings.ghostMode = static_cast<uint8_t>(c.ghostMode);
        SetUpRound();
        PutPixel(213, 399, c.colour);  // player 1 reads it in tick 2
        RunTick();
        RunTick();
        EXPECT_EQ(players[2].wins, c.out ? 1 : 0);
        // A third tick would colour (213, 398). A player who is out leaves it black and leaves the
        // obstacle in its own colour; a spared one has painted over both.
        RunTick();
        EXPECT_EQ(Pixel(213, 399), c.out ? c.colour : 10);
        EXPECT_EQ(Pixel(213, 398), c.out ? 0 : 10);
    }
}

TEST_F(TickTest, TheBorderAndTheOwnTrail) {
    for (int ghost = 0; ghost <= 1; ++ghost) {
        SCOPED_TRACE(ghost);
        settings.ghostMode = static_cast<uint8_t>(ghost);
        // Up to the border: row 16 is red.
        players[2].wins = 0;
        SetUpRound();
        // Moving up from row 18, the head reads row 18 in tick 1, row 17 in tick 2 and the border
        // in tick 3, so the win may appear only then.
        players[1].y = 18;
        RunTick();
        RunTick();
        EXPECT_EQ(players[2].wins, 0);
        RunTick();
        EXPECT_EQ(players[2].wins, 1);
        EXPECT_EQ(Pixel(213, 17), 10);
        // Straight back onto its own trail.
        players[2].wins = 0;
        SetUpRound();
        RunTick();
        // The head went from row 400 to 399 in tick 1. Turned round, it colours 399 in tick 2 and
        // reads its own green at 400 in tick 3; in ghost mode it goes on and colours 401 in tick
        // 4.
        players[1].dy = 1;
        RunTick();
        RunTick();
        EXPECT_EQ(players[2].wins, ghost == 0 ? 1 : 0);
        RunTick();
        EXPECT_EQ(Pixel(213, 401), ghost == 0 ? 0 : 10);
    }
}

TEST_F(TickTest, TwoHeadsOnOneBlackPixelBothStayIn) {
    SetUpRound();
    // The ninth value is the step in x: player 1 runs right from 300, player 2 left from 302, and
    // both reach 301 after one tick.
    players[1] = {300, 300, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    players[2] = {302, 300, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0};
    RunTick();
    RunTick();  // both read (301, 300) black
    // Both heads must be read before either is drawn, or player 2 would find player 1's green
    // here. The later drawing, player 2's 13, is what stays.
    EXPECT_EQ(Pixel(301, 300), 13);
    EXPECT_FALSE(PromptShown());
    EXPECT_EQ(players[1].isOut + players[2].isOut, 0);
    // Then each runs onto the other's trail in the same tick: no winner.
    RunTick();
    EXPECT_TRUE(PromptShown());
    EXPECT_EQ(TotalWins(), 0);
    // Colours are not negative, so a sum of 0 proves both pixels black: neither player moved on.
    EXPECT_EQ(Pixel(299, 300) + Pixel(303, 300), 0);
}

TEST_F(TickTest, HeadOnFromAdjacentPixelsSwapThenBothOut) {
    SetUpRound();
    players[1] = {300, 300, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    players[2] = {301, 300, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0};
    RunTick();
    // Each head coloured its own pixel and stepped onto the other's, so in the next tick both read
    // a trail.
    EXPECT_EQ(players[1].x, 301);
    EXPECT_EQ(players[2].x, 300);
    EXPECT_FALSE(PromptShown());
    RunTick();
    EXPECT_TRUE(PromptShown());
    EXPECT_EQ(TotalWins(), 0);
    EXPECT_EQ(Pixel(300, 300), 10);
    EXPECT_EQ(Pixel(301, 300), 13);
    // A draw must stay a draw: further ticks may not award a late win.
    for (int t = 0; t < 20; ++t) RunTick();
    EXPECT_EQ(TotalWins(), 0);
}

struct DelayCase {
    int playerCount;
    int gameSpeed;
    std::vector<int> waits;  // with 0, 1, 2, ... players knocked out
};

TEST_F(TickTest, TheTickDelayFallsAsPlayersGoOut) {
    const DelayCase cases[] = {
        {4, 1, {15, 12, 10, 10}}, {4, 2, {10, 7, 5, 5}}, {4, 3, {5, 2, 0, 0}},
        {3, 1, {12, 10, 10}},     {3, 2, {7, 5, 5}},     {3, 3, {2, 0, 0}},
        {2, 1, {10, 10}},         {2, 2, {5, 5}},        {2, 3, {0, 0}},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playerCount << " players, speed " << c.gameSpeed);
        settings.playerCount = static_cast<uint8_t>(c.playerCount);
        settings.gameSpeed = static_cast<uint8_t>(c.gameSpeed);
        for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        SetUpRound();
        RunTick();
        EXPECT_EQ(tickDelay, c.waits[0]);  // what the first tick waited
        for (size_t knocked = 0; knocked < c.waits.size(); ++knocked) {
            // The tick that knocks a player out already waits the shorter time. With four players
            // at speed 1, blocking player 1 brings that same tick from 15 ms down to 12.
            if (knocked > 0) Block(static_cast<int>(knocked));
            // Delay(0) still lasts the millisecond that a tick took on the PC.
            const int64_t expected = c.waits[knocked] == 0 ? 1 : c.waits[knocked];
            EXPECT_EQ(TimedTick(), expected) << knocked << " knocked out";
        }
    }
}

TEST_F(TickTest, SpaceOrEnterAbandonsTheTickBeforeAnythingMoves) {
    for (const char* key : {" ", "\r"}) {
        SetUpRound();
        RunTick();
        Block(2);  // player 2 would go out, player 1 would win
        const Framebuffer before = Screen();
        const auto playersBefore = players;
        const int64_t start = headless::Now();
        headless::Type(key);
        EXPECT_EQ(RunTick(), TickNewRound);
        EXPECT_TRUE(Screen() == before);
        // No virtual time has passed, so the abandoned tick skipped its delay as well as the
        // moves.
        EXPECT_EQ(headless::Now(), start);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(players[i].x, playersBefore[i].x);
            EXPECT_EQ(players[i].y, playersBefore[i].y);
        }
        EXPECT_EQ(TotalWins(), 0);
    }
}

TEST_F(TickTest, EscLetsTheTickFinishAndStillCountsTheWin) {
    SetUpRound();
    RunTick();
    Block(2);
    // Unlike Space and Enter, this key ends the match only after the tick's work: the trail, the
    // win and the prompt below all come from this tick.
    headless::Type("\x1b");
    EXPECT_EQ(RunTick(), TickEndMatch);
    EXPECT_EQ(Pixel(213, 399), 10);
    EXPECT_EQ(players[1].wins, 1);
    const Rect counter{530, 5, 537, 12};
    EXPECT_EQ(Region(counter), Drawn(counter, {{530, 5, "1", 10}}));
    EXPECT_TRUE(PromptShown());
}

TEST_F(TickTest, AbsentComputerRecordsAreSteeredOnceThenPinned) {
    players[3].isComputer = 1;
    players[4].isComputer = 1;
    SetUpRound();
    RunTick();  // reads at columns 639 and 852 beyond, then pins them
    EXPECT_EQ(players[4].probeY, 400);
    EXPECT_GT(players[4].probeX, 852);
    // Copied after the first tick; if the records were steered again, their probes would move away
    // from these values.
    const auto probes = players;
    for (int t = 0; t < 10; ++t) RunTick();
    for (int i = 3; i <= 4; ++i) {
        EXPECT_EQ(players[i].probeX, probes[i].probeX);
        EXPECT_EQ(players[i].isOut, 1);
    }
    // Colours 6 and 3 would be the trails of the two absent players. None may show in the arena;
    // the parked heads draw at (1, 1), outside the counted area.
    EXPECT_EQ(CountColour(3, 17, 636, 476, 6) + CountColour(3, 17, 636, 476, 3), 0);
    EXPECT_EQ(Pixel(1, 1), 3);
}

TEST_F(TickTest, TheDecidingWinShowsTheFinalScoreAndEndsTheMatch) {
    settings.winsToEnd = 1;
    SetUpRound();
    RunTick();
    Block(2);
    // ENTER comes only once the final score screen waits for it.
    headless::TypeAt(headless::Now() + 5 * headless::kMs, 13);
    // Enter is not yet due when the tick starts. Had it been waiting then, the tick would have
    // been abandoned with TickNewRound and no win counted.
    EXPECT_EQ(RunTick(), TickEndMatch);
    EXPECT_EQ(lastKey, 13);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    EXPECT_EQ(CountColour(0, 0, 639, 2, 4), 0);  // the arena made way for the score table
}

TEST_F(TickTest, TheTickThatEndsTheMatchWaitsItsDelayAfterTheFinalScore) {
    const DelayCase cases[] = {{2, 1, {10}}, {2, 2, {5}}, {4, 1, {15}}, {4, 2, {10}}};
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playerCount << " players, speed " << c.gameSpeed);
        settings.playerCount = static_cast<uint8_t>(c.playerCount);
        settings.gameSpeed = static_cast<uint8_t>(c.gameSpeed);
        settings.winsToEnd = 1;
        for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        SetUpRound();
        RunTick();
        for (int i = 2; i <= c.playerCount; ++i) Block(i);  // player 1 wins the match
        const int64_t closed = headless::Now() + 700 * headless::kMs;
        headless::TypeAt(closed, ' ');
        EXPECT_EQ(RunTick(), TickEndMatch);
        EXPECT_EQ(players[1].wins, 1);
        // The wait is the one for a full table, although players have just gone out: four players
        // at speed 1 wait 15 ms here, not the 10 that follow three knock-outs in a round that goes
        // on.
        EXPECT_EQ(headless::Now() - closed, c.waits[0] * headless::kMs);
    }
}

// Also a run for the sanitizer build: many whole rounds, on every level.
TEST_F(TickTest, FourComputerPlayersPlayTwoHundredRounds) {
    settings.playerCount = 4;
    for (int i = 1; i <= 4; ++i) players[i].isComputer = 1;
    int roundsWon = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // A round adds at most one win, so no counter passes 40 between two resets.
        if (round % 40 == 0)
            for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        // Levels repeat after 4 rounds and speeds after 3, so every 12 rounds run through all
        // twelve pairs.
        settings.level = static_cast<uint8_t>(1 + round % 4);
        settings.gameSpeed = static_cast<uint8_t>(1 + round % 3);
        const int before = TotalWins();
        SetUpRound();
        for (int ticks = 0; !Decided(); ++ticks) {
            ASSERT_EQ(RunTick(), TickContinue);
            // Turns a round that never ends into a failure instead of a hang.
            ASSERT_LT(ticks, 300000);
        }
        ASSERT_TRUE(PromptShown());
        // Ticks after the decision must neither end the match nor add a second win, which the next
        // check would show.
        for (int t = 0; t < 5; ++t) ASSERT_EQ(RunTick(), TickContinue);
        ASSERT_LE(TotalWins() - before, 1);
        roundsWon += TotalWins() - before;
        headless::Type("\r");
        ASSERT_EQ(RunTick(), TickNewRound);
    }
    // Draws are allowed, but more than half of the rounds must have a winner.
    EXPECT_GT(roundsWon, 100);
}

}  // namespace
