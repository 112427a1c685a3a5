/*
 * Checks what SetUpRound leaves behind: start positions, frame and status bar, and the obstacles
 * of each level. Tests set the global settings and the headless clock, call SetUpRound, and read
 * the screen back pixel by pixel. For levels three and four they repeat the random draws
 * themselves and compare the results, so the order of the draws and the moment of seeding are part
 * of what is fixed here. Some tests then run ticks to see how the start positions and the
 * obstacles work together.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "files/tune_position.hpp"
#include "platform/pc/random.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

class RoundSetupTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings.playerCount = 2;
        settings.level = 1;
        settings.gameSpeed = 2;
        settings.winsToEnd = 50;
    }
    // Every pixel of a colour, as (column, row).
    static std::set<std::pair<int, int>> PixelsOf(int colour) {
        // A set makes two screens comparable whatever the order of drawing, and a pixel drawn
        // twice counts once.
        std::set<std::pair<int, int>> found;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (GetPixel(x, y) == colour) found.insert({x, y});
        return found;
    }
};

struct StartCase {
    int playerCount;
    int gameSpeed;
    // The screen width divided by one more than the players, rounded down: 640 / 3 = 213, 640 / 4
    // = 160, 640 / 5 = 128.
    int spacing;
    // Multiples of the spacing for all four records, absent players included, so with two players
    // the fourth lies at 852, beyond the screen.
    int x[4];
    int tickDelay;
};

TEST_F(RoundSetupTest, PutsAllFourRecordsOnTheStartLine) {
    const StartCase cases[] = {
        {2, 1, 213, {213, 426, 639, 852}, 15},
        {3, 2, 160, {160, 320, 480, 640}, 10},
        {4, 3, 128, {128, 256, 384, 512}, 5},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.playerCount);
        settings.playerCount = static_cast<uint8_t>(c.playerCount);
        settings.gameSpeed = static_cast<uint8_t>(c.gameSpeed);
        // Stale values in every record, so that a field SetUpRound fails to set shows up.
        for (int i = 1; i <= 4; ++i) players[i] = {7, 7, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        tunePos = 1234;
        lastKey = 32;
        SetUpRound();
        EXPECT_EQ(startSpacing, c.spacing);
        EXPECT_EQ(tickDelay, c.tickDelay);
        EXPECT_EQ(lastKey, 55);
        EXPECT_EQ(tunePos.load(), 0);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(players[i].x, c.x[i - 1]) << "player " << i;
            EXPECT_EQ(players[i].y, 400);
            EXPECT_EQ(players[i].dx, 0);
            EXPECT_EQ(players[i].dy, -1);
            EXPECT_EQ(players[i].isOut, 0);
        }
        // The first tick draws the heads there; absent records are pinned
        // and draw only at (1, 1), where the highest of them keeps the pixel.
        RunTick();
        for (int i = 1; i <= c.playerCount; ++i) EXPECT_EQ(Pixel(c.x[i - 1], 400), playerColour[i]);
        for (int i = c.playerCount + 1; i <= 4; ++i) {
            EXPECT_EQ(players[i].x, 1);
            EXPECT_EQ(players[i].y, 0);
            EXPECT_EQ(players[i].isOut, 1);
        }
        // With an absent player the pixel takes player 4's colour, 3; with all four present
        // nothing is drawn there and the red of the frame remains.
        EXPECT_EQ(Pixel(1, 1), c.playerCount < 4 ? 3 : 4);
        // Columns 3 to 636 and rows 17 to 476 make 634 * 460 black pixels, less one for each head.
        EXPECT_EQ(CountColour(3, 17, 636, 476, 0), 634 * 460 - c.playerCount);
    }
}

TEST_F(RoundSetupTest, DrawsTheBorderAndTheStatusBar) {
    settings.playerCount = 3;
    players[1].wins = 3;
    players[3].wins = 7;
    players[4].wins = 12;
    SetUpRound();
    // The red frame, 3 pixels wide; no line reaches (0, 0) or (639, 479).
    EXPECT_EQ(CountColour(0, 0, 639, 2, 4), 3 * 640 - 1);
    EXPECT_EQ(Pixel(0, 0), 0);
    EXPECT_EQ(CountColour(0, 477, 639, 479, 4), 3 * 640 - 1);
    EXPECT_EQ(Pixel(639, 479), 0);
    EXPECT_EQ(CountColour(0, 0, 2, 479, 4), 3 * 480 - 1);
    EXPECT_EQ(CountColour(637, 0, 639, 479, 4), 3 * 480 - 1);
    EXPECT_EQ(CountColour(0, 14, 639, 16, 4), 3 * 640);
    EXPECT_EQ(CountColour(469, 0, 471, 16, 4), 3 * 17);
    EXPECT_EQ(CountColour(3, 3, 468, 13, 4) + CountColour(472, 3, 636, 13, 4), 0);
    // The black field.
    EXPECT_EQ(CountColour(3, 17, 636, 476, 0), 634 * 460);
    // The title fills the bar up to the divider.
    const std::string title = std::string(titleName) + std::string(titleCredit);
    // 58 characters of 8 pixels take 464 columns, 5 to 468, and the divider begins at 469.
    EXPECT_EQ(title.size(), 58u);
    const Rect titleBar{3, 3, 468, 13};
    EXPECT_EQ(Region(titleBar), Drawn(titleBar, {{5, 5, title, 9}}));
    EXPECT_GT(CountColour(461, 5, 468, 12, 9), 0);
    // WINS and the four counters, absent player 4 included.
    const Rect winsBar{472, 3, 636, 13};
    EXPECT_EQ(Region(winsBar),
              Drawn(winsBar, {{480, 5, "WINS", 9}, {530, 5, "3", 10}, {560, 5, "0", 13}, {590, 5, "7", 6}, {620, 5, "12", 3}}));
}

TEST_F(RoundSetupTest, ANewRoundClearsTheOldOneAndRedrawsTheCounters) {
    SetUpRound();
    for (int t = 0; t < 30; ++t) RunTick();
    // A pixel away from both trails, to show that the whole field is cleared.
    PutPixel(300, 300, 15);
    players[2].wins = 4;
    SetUpRound();
    EXPECT_EQ(CountColour(3, 17, 636, 476, 0), 634 * 460);
    const Rect counter{560, 5, 567, 12};
    EXPECT_EQ(Region(counter), Drawn(counter, {{560, 5, "4", 13}}));
}

TEST_F(RoundSetupTest, LevelTwoDividesTheFieldWithTwoPassages) {
    settings.level = 2;
    SetUpRound();
    // The pieces add up to the field's width: 198 + 19 + 201 + 19 + 197 = 634.
    EXPECT_EQ(CountColour(3, 200, 200, 200, 4), 198);
    EXPECT_EQ(CountColour(201, 200, 219, 200, 0), 19);
    EXPECT_EQ(CountColour(220, 200, 420, 200, 4), 201);
    EXPECT_EQ(CountColour(421, 200, 439, 200, 0), 19);
    EXPECT_EQ(CountColour(440, 200, 636, 200, 4), 197);
    EXPECT_EQ(CountColour(3, 199, 636, 199, 0), 634);
    EXPECT_EQ(CountColour(3, 201, 636, 201, 0), 634);
}

TEST_F(RoundSetupTest, OnLevelTwoOnlyTwoPlayersStartUnderThePassages) {
    settings.level = 2;
    for (int count = 2; count <= 4; ++count) {
        SCOPED_TRACE(count);
        settings.playerCount = static_cast<uint8_t>(count);
        for (int i = 1; i <= 4; ++i) players[i].wins = 0;
        SetUpRound();
        // The heads reach row 200 in tick 201.
        for (int t = 0; t < 205; ++t) RunTick();
        int wins = 0;
        for (int i = 1; i <= 4; ++i) wins += players[i].wins;
        EXPECT_EQ(wins, 0);
        for (int i = 1; i <= count; ++i) {
            const int column = i * startSpacing;
            // Two players start at columns 213 and 426, inside the gaps 201-219 and 421-439, so
            // their trails go on past row 200. The columns for three (160, 320, 480) and for four
            // (128, 256, 384, 512) all meet the line.
            EXPECT_EQ(Pixel(column, 197), count == 2 ? playerColour[i] : 0) << "player " << i;
        }
        // With three or four, all hit the line in one tick: no winner, the prompt.
        EXPECT_EQ(CountColour(80, 230, 511, 245, 15) > 0, count > 2);
    }
}

TEST_F(RoundSetupTest, LevelThreeSignsFollowTheClockAndStayAboveTheStartRow) {
    settings.level = 3;
    std::set<std::set<std::pair<int, int>>> layouts;
    for (int second = 0; second < 20; ++second) {
        headless::SetTimeOfDay(14, 3, second, 50);
        SetUpRound();
        const auto signs = PixelsOf(12);
        ASSERT_FALSE(signs.empty());
        // The limits follow from the draws: the column is at most 549 and five characters at size
        // two are 80 wide, giving 628; the row is at most 199 and 16 high, giving 214.
        for (auto [x, y] : signs) {
            EXPECT_GE(x, 3);
            EXPECT_LE(x, 628);
            EXPECT_GE(y, 20);
            EXPECT_LE(y, 214);
        }
        layouts.insert(signs);
        // Six draws of row, then column, from the clock's seed.
        Randomize();
        std::vector<Text> expected;
        for (int k = 0; k < 6; ++k) {
            // The row is drawn in its own statement because it has to come before the column. A
            // row below 20 is raised to 20, which keeps the signs clear of the status bar.
            const int row = std::max(Random(200), 20);
            expected.push_back({Random(550), row, "Zevra", 12});
        }
        const Rect field{3, 17, 636, 476};
        EXPECT_EQ(Region(field), Drawn(field, expected, 2));
        // Reseeded at every set-up: the same clock gives the same signs.
        SetUpRound();
        EXPECT_EQ(PixelsOf(12), signs);
    }
    EXPECT_EQ(layouts.size(), 20u);
}

TEST_F(RoundSetupTest, LevelFourDotsAreTheSameInEveryFreshRun) {
    // Imitates a new start of the program: Reset also puts the random generator back to its first
    // seed. The hour varies to show that level four does not depend on the clock.
    auto freshRun = [this](int hour, bool levelThreeFirst) {
        headless::Reset();
        ResetGameState();
        OpenGraphics();
        settings = {4, 4, 2, 50, 'N', 0};
        headless::SetTimeOfDay(hour, 17, 41, 12);
        if (levelThreeFirst) {
            settings.level = 3;
            SetUpRound();
            settings.level = 4;
        }
        SetUpRound();
        return PixelsOf(15);
    };
    const auto first = freshRun(9, false);
    EXPECT_GT(first.size(), 50u);
    // Sixty dots are drawn, but some may fall on the frame or on one another, so fewer can be
    // visible.
    EXPECT_LE(first.size(), 60u);
    for (auto [x, y] : first) {
        EXPECT_GE(y, 20);
        EXPECT_LE(y, 476);
        EXPECT_GE(x, 3);
        EXPECT_LE(x, 636);
    }
    // Sixty draws of row, then column, from the seed at program start.
    headless::Reset();
    std::set<std::pair<int, int>> expected;
    for (int k = 0; k < 60; ++k) {
        const int row = std::max(Random(480), 20);
        const int column = Random(640);
        // A dot outside the field is left out of the expected set, though its two draws still use
        // up the sequence. A row of 478, for example, lies on the bottom frame.
        if (row <= 476 && column >= 3 && column <= 636) expected.insert({column, row});
    }
    EXPECT_EQ(first, expected);
    EXPECT_EQ(freshRun(21, false), first);
    // A level-3 round first reseeds from the clock.
    EXPECT_NE(freshRun(21, true), first);
    // A second round goes on with the sequence.
    freshRun(9, false);
    SetUpRound();
    EXPECT_NE(PixelsOf(15), first);
}

// Writes docs/level-1.png .. level-4.png into $VUSK_WRITE_DOCS: each arena
// with four computer players a moment into the round.
TEST_F(RoundSetupTest, WritesLevelPicturesForTheDocs) {
    const char* dir = std::getenv("VUSK_WRITE_DOCS");
    if (dir == nullptr) GTEST_SKIP() << "set VUSK_WRITE_DOCS to a directory to write the pictures";
    // The test runs in a temporary directory: a relative path means the caller's.
    const std::filesystem::path docs = std::filesystem::path(dir).is_relative() ? home_ / dir : std::filesystem::path(dir);
    settings.playerCount = 4;
    for (int i = 1; i <= 4; ++i) players[i].isComputer = 1;
    for (int level = 1; level <= 4; ++level) {
        // Set before each level so that the level-three signs, seeded from the clock, come out the
        // same whenever the pictures are written.
        headless::SetTimeOfDay(12, 0, 0, 0);
        settings.level = static_cast<uint8_t>(level);
        SetUpRound();
        for (int t = 0; t < 400; ++t) RunTick();
        const auto path = docs / ("level-" + std::to_string(level) + ".png");
        EXPECT_TRUE(headless::SavePng(path.string())) << path;
    }
}

}  // namespace
