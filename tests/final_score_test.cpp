#include <string>
#include <vector>

#include "platform/pc/calls.hpp"
#include "screens/final_score.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

struct Row {
    int place;
    int playerNo;
    int wins;
    const char* label;
};

class FinalScoreTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
    }
    // Shows the table for these wins of players 1 to 4 and closes it with SPACE.
    void Show(int playerCount, std::vector<int> wins) {
        settings.playerCount = static_cast<uint8_t>(playerCount);
        for (int i = 1; i <= 4; ++i) players[i].wins = static_cast<uint8_t>(wins[static_cast<size_t>(i - 1)]);
        headless::Type(" ");
        ShowFinalScore();
    }
    // Row k of the table exactly as it should look, and nothing else on its line.
    static void ExpectRow(int k, const Row& r) {
        SCOPED_TRACE("row " + std::to_string(k));
        const int y = 50 + 40 * k;
        const int colour = playerColour[static_cast<size_t>(r.playerNo)];
        const std::string place = std::to_string(r.place), no = std::to_string(r.playerNo), wins = std::to_string(r.wins);
        const Rect line{0, y, 639, y + 7};
        EXPECT_EQ(Region(line), Drawn(line, {{40, y, place, colour},
                                             {45, y, ". is player number", colour},
                                             {200, y, no, colour},
                                             {220, y, "with", colour},
                                             {260, y, wins, colour},
                                             {280, y, "wins.", colour},
                                             {325, y, r.label, colour}}));
    }
    static void ExpectNoRow(int k) {
        const int y = 50 + 40 * k;
        EXPECT_EQ(CountColour(0, y, 639, y + 7, 0), 640 * 8) << "row " << k;
    }
};

TEST_F(FinalScoreTest, RanksByWinsAndEqualWinsShareAPlace) {
    struct Case {
        int playerCount;
        std::vector<int> wins;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases{
        // 5, 3, 3, 1 give places 1, 2, 2, 4.
        {4, {3, 5, 1, 3}, {{1, 2, 5, "(Human)"}, {2, 1, 3, "(Human)"}, {2, 4, 3, "(Human)"}, {4, 3, 1, "(Human)"}}},
        // Equal wins keep the order of the player numbers.
        {3, {5, 2, 2, 0}, {{1, 1, 5, "(Human)"}, {2, 2, 2, "(Human)"}, {2, 3, 2, "(Human)"}}},
        // 5, 2, 2, 2 give places 1, 2, 2, 2.
        {4, {2, 2, 5, 2}, {{1, 3, 5, "(Human)"}, {2, 1, 2, "(Human)"}, {2, 2, 2, "(Human)"}, {2, 4, 2, "(Human)"}}},
        // Absent players sort below everyone in play and get no row.
        {3, {0, 3, 0, 0}, {{1, 2, 3, "(Human)"}, {2, 1, 0, "(Human)"}, {2, 3, 0, "(Human)"}}},
        {2, {1, 0, 0, 0}, {{1, 1, 1, "(Human)"}, {2, 2, 0, "(Human)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerCount);
        Show(c.playerCount, c.wins);
        EXPECT_EQ(Region({40, 20, 40 + 8 * 11 - 1, 27}), Drawn({40, 20, 40 + 8 * 11 - 1, 27}, {{40, 20, "FINAL SCORE", 9}}));
        EXPECT_EQ(Region({0, 460, 639, 467}), Drawn({0, 460, 639, 467}, {{40, 460, "Press: SPACE, ENTER or ESC.", 4}}));
        for (size_t k = 0; k < c.rows.size(); ++k) ExpectRow(static_cast<int>(k + 1), c.rows[k]);
        for (int k = static_cast<int>(c.rows.size()) + 1; k <= 4; ++k) ExpectNoRow(k);
    }
}

TEST_F(FinalScoreTest, TheLabelBelongsToThePlayerNamedInTheRow) {
    players[2].isComputer = 1;
    players[4].isComputer = 1;
    Show(4, {1, 4, 2, 0});
    ExpectRow(1, {1, 2, 4, "(Computer)"});
    ExpectRow(2, {2, 3, 2, "(Human)"});
    ExpectRow(3, {3, 1, 1, "(Human)"});
    ExpectRow(4, {4, 4, 0, "(Computer)"});
    // Only wins and player numbers moved: the rest of each slot stayed.
    EXPECT_EQ(players[2].isComputer, 1);
    EXPECT_EQ(players[1].isComputer, 0);
}

TEST_F(FinalScoreTest, WaitsForSpaceEnterOrEscAndIgnoresOtherKeys) {
    settings.playerCount = 2;
    players[1].wins = 1;
    for (const uint8_t closing : {uint8_t{32}, uint8_t{13}, uint8_t{27}}) {
        SCOPED_TRACE(closing);
        headless::Type("ad");
        headless::TypeExtended(72);  // an arrow: 0, then H
        headless::Type(std::string(1, static_cast<char>(closing)) + "z");
        ShowFinalScore();
        EXPECT_EQ(lastKey, closing);
        EXPECT_EQ(ReadKey(), 'z');  // the key after the closing one still waits
    }
    // Without a closing key it keeps waiting.
    headless::Type("qd");
    EXPECT_THROW(ShowFinalScore(), headless::ScriptExhausted);
}

}  // namespace
