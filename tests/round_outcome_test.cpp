/*
 * Checks how a round ends: who is credited with the win, how the win counters are redrawn, and
 * when and where the retry prompt appears. A test chooses the players, calls SetUpRound and steps
 * the game with RunTick. Players are knocked out by painting a pixel in their way just before a
 * tick. Screen regions are then compared with the same text drawn separately, or pixels of one
 * colour are counted. Settings and player records are globals, so wins must be zeroed by hand
 * between rounds.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/round_outcome.hpp"
#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

class RoundOutcomeTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings = {4, 1, 2, 50, 'N', 0};
    }
    // Between ticks a record holds the pixel its next tick will draw, so painting that pixel puts
    // an obstacle directly in front of the head. Colour 12 belongs to none of the four players.
    static void Block(int i) { PutPixel(players[i].x, players[i].y, 12); }
    // Two characters of 8x8 pixels: player 2's cell runs from column 560 to 575.
    static Rect CounterCell(int i) { return {winsCounterX[i], 5, winsCounterX[i] + 15, 12}; }
    // 27 characters at size two are 27 * 16 = 432 pixels wide, hence columns 80 to 511, and 16
    // rows high.
    static constexpr Rect promptBox{80, 230, 511, 245};
};

struct WinCase {
    // In {4, {{1, 2}, {4}}, 3} players 1 and 2 go out in one tick and player 4 in the next, which
    // leaves player 3.
    int playerCount;
    std::vector<std::vector<int>> knockouts;  // who goes out, tick by tick
    int winner;
};

TEST_F(RoundOutcomeTest, TheLastPlayerLeftWinsOnce) {
    const WinCase cases[] = {
        {2, {{2}}, 1},
        {2, {{1}}, 2},
        {3, {{3}, {1}}, 2},
        {4, {{1, 2}, {4}}, 3},
        {4, {{3}, {2}, {1}}, 4},
        {4, {{2, 3, 4}}, 1},
    };
    for (const WinCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playerCount << " players, winner " << c.winner);
        settings.playerCount = static_cast<uint8_t>(c.playerCount);
        for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        SetUpRound();
        RunTick();
        for (const auto& out : c.knockouts) {
            // White appears in this box only with the prompt, so it must be absent until the
            // deciding tick has run.
            EXPECT_EQ(CountColour(promptBox.x1, promptBox.y1, promptBox.x2, promptBox.y2, 15), 0);
            for (int i : out) Block(i);
            RunTick();
        }
        // Further ticks after the decision must not count the win again.
        for (int t = 0; t < 100; ++t) RunTick();
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(players[i].wins, i == c.winner ? 1 : 0) << "player " << i;
            const std::string shown = i == c.winner ? "1" : "0";
            EXPECT_EQ(Region(CounterCell(i)), Drawn(CounterCell(i), {{winsCounterX[i], 5, shown, playerColour[i]}}));
        }
        EXPECT_GT(CountColour(promptBox.x1, promptBox.y1, promptBox.x2, promptBox.y2, 15), 0);
    }
}

TEST_F(RoundOutcomeTest, PlayersGoingOutTogetherLeaveNoWinner) {
    // Those not listed go out one tick earlier: for {3, 4}, players 1 and 2 first, then 3 and 4
    // together. For all four, the earlier tick knocks out nobody.
    for (const std::vector<int>& last : {std::vector<int>{3, 4}, {1, 2, 4}, {1, 2, 3, 4}}) {
        for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        SetUpRound();
        RunTick();
        for (int i = 1; i <= 4; ++i)
            if (std::find(last.begin(), last.end(), i) == last.end()) Block(i);
        RunTick();
        for (int i : last) Block(i);
        RunTick();
        for (int t = 0; t < 20; ++t) RunTick();
        EXPECT_EQ(players[1].wins + players[2].wins + players[3].wins + players[4].wins, 0);
        EXPECT_GT(CountColour(promptBox.x1, promptBox.y1, promptBox.x2, promptBox.y2, 15), 0);
    }
}

TEST_F(RoundOutcomeTest, ACounterFromNineToTenKeepsItsLeftEdge) {
    settings.playerCount = 2;
    players[2].wins = 9;
    SetUpRound();
    EXPECT_EQ(Region(CounterCell(2)), Drawn(CounterCell(2), {{560, 5, "9", 13}}));
    RunTick();
    Block(1);
    RunTick();
    EXPECT_EQ(players[2].wins, 10);
    // The 9 is gone without a trace; the 10 starts where it stood.
    EXPECT_EQ(Region(CounterCell(2)), Drawn(CounterCell(2), {{560, 5, "10", 13}}));
    const Rect neighbours{472, 3, 636, 13};
    EXPECT_EQ(Region(neighbours),
              Drawn(neighbours, {{480, 5, "WINS", 9}, {530, 5, "0", 10}, {560, 5, "10", 13}, {590, 5, "0", 6}, {620, 5, "0", 3}}));
}

TEST_F(RoundOutcomeTest, TheRetryPromptStandsOverTheFieldAtSizeTwo) {
    settings.playerCount = 2;
    SetUpRound();
    RunTick();
    Block(2);
    RunTick();
    const std::string prompt = "Retry:ENTER,SPACE  Quit:ESC";
    EXPECT_EQ(prompt.size(), 27u);
    EXPECT_EQ(Region(promptBox), Drawn(promptBox, {{80, 230, prompt, 15}}, 2));
    const int white = CountColour(0, 0, 639, 479, 15);
    // The box holds as much white as the whole screen, so no part of the prompt lies outside it.
    EXPECT_EQ(CountColour(promptBox.x1, promptBox.y1, promptBox.x2, promptBox.y2, 15), white);
    // Columns 80-95 and 496-511 hold its first and last letters.
    EXPECT_GT(CountColour(80, 230, 95, 245, 15), 0);
    EXPECT_GT(CountColour(496, 230, 511, 245, 15), 0);
    // Later ticks draw it again over the same pixels.
    for (int t = 0; t < 10; ++t) RunTick();
    EXPECT_EQ(CountColour(0, 0, 639, 479, 15), white);
}

TEST_F(RoundOutcomeTest, ThePromptShowsTrailsThroughAndLeavesSizeOne) {
    settings.playerCount = 2;
    SetUpRound();
    // Player 1's trail runs up through the prompt's rows.
    for (int t = 0; t < 180; ++t) RunTick();
    DrawRetryPrompt();
    EXPECT_GT(CountColour(80, 230, 511, 245, 10) + CountColour(80, 230, 511, 245, 13), 0);
    EXPECT_GT(CountColour(80, 230, 511, 245, 15), 0);
    // Text size 1 again: a full block covers one 8x8 cell.
    ClearDevice();
    OutTextXY(100, 100, "\xDB");
    // 8 * 8 = 64 pixels; at size two the block would cover 256.
    EXPECT_EQ(CountColour(0, 0, 639, 479, 15), 64);
}

}  // namespace
