/*
 * Drives RedefineKeys with scripted key presses, then checks both the keys stored in players and
 * the pixels left on the screen. Each test starts with graphics open and the default keys, and
 * types sixteen answers, four for each player in the order up, down, left, right. Without a
 * seventeenth key the page stops at its closing prompt by an exception, so its screen can still be
 * compared; with one it returns and has blanked the screen.
 */
#include <array>
#include <string>
#include <vector>

#include "screens/key_redefinition.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

constexpr char kEsc = 27;
const char* const kWarning = "Warning: Some of the keys are the same !!! Press any key...";
const char* const kAllRight = "All right. Press any key...";

class KeyRedefinitionTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        DefaultKeys();
    }
    // players counts from 1 and kDefaultKeys from 0, so player 3 takes row 2. The page writes its
    // answers into players, so a test with several cases has to call this before each of them.
    static void DefaultKeys() {
        for (int i = 1; i <= 4; ++i) {
            players[i].keyUp = kDefaultKeys[i - 1][0];
            players[i].keyDown = kDefaultKeys[i - 1][1];
            players[i].keyLeft = kDefaultKeys[i - 1][2];
            players[i].keyRight = kDefaultKeys[i - 1][3];
        }
    }
    // Runs the page up to its "Press any key..." with these sixteen answers.
    static void AnswerAndStop(const std::string& answers) {
        headless::Type(answers);
        // The answers use up the script, so the wait for the closing key throws and leaves the
        // verdict on the screen.
        EXPECT_THROW(RedefineKeys(), headless::ScriptExhausted);
    }
    static std::vector<uint8_t> VerdictLine() { return Region({0, 280, 639, 287}); }
    static std::vector<uint8_t> Verdict(const char* text, int colour) {
        return Drawn({0, 280, 639, 287}, {{5, 280, text, colour}});
    }
};

TEST_F(KeyRedefinitionTest, AsksEveryKeyAndShowsEachAnswer) {
    AnswerAndStop("wsadikjl" "tgfh" "8546");
    EXPECT_EQ(Region({0, 10, 639, 17}), Drawn({0, 10, 639, 17}, {{5, 10, "Press ESC if you don't want to change the key.", 7}}));
    const char* labels[4] = {"Up:", "Down:", "Left:", "Right:"};
    const std::string answers = "wsadikjltgfh8546";
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // The blocks are 60 pixels apart: player 3's heading is at 30 + 60 * 2 = 150 and its four
        // keys at 160 to 190.
        const int heading = 30 + 60 * (i - 1);
        const std::string name = "PLAYER " + std::to_string(i);
        std::vector<std::string> shown(4);
        for (int k = 0; k < 4; ++k) {
            // Player 3's right key is answer 2 * 4 + 3 = 11, the 'h'.
            shown[static_cast<size_t>(k)] = std::string(1, answers[static_cast<size_t>((i - 1) * 4 + k)]);
        }
        // The last label starts at heading + 40 and is 8 pixels high, so the block ends at heading
        // + 47.
        const Rect block{0, heading, 639, heading + 47};
        EXPECT_EQ(Region(block), Drawn(block, {{5, heading, name, playerColour[static_cast<size_t>(i)]},
                                               {5, heading + 10, labels[0], 7}, {60, heading + 10, shown[0], 7},
                                               {5, heading + 20, labels[1], 7}, {60, heading + 20, shown[1], 7},
                                               {5, heading + 30, labels[2], 7}, {60, heading + 30, shown[2], 7},
                                               {5, heading + 40, labels[3], 7}, {60, heading + 40, shown[3], 7}}));
    }
    EXPECT_EQ(players[1].keyUp, 'w');
    EXPECT_EQ(players[3].keyRight, 'h');
    EXPECT_EQ(players[4].keyLeft, '4');
}

TEST_F(KeyRedefinitionTest, WarnsOfAnyKeyUsedTwice) {
    struct Case {
        const char* what;
        std::string answers;
        bool warning;
    };
    const std::string keep(16, kEsc);
    const std::vector<Case> cases{
        {"ESC for every key keeps the default keys", keep, false},
        {"sixteen different keys", "abcdefghijklmnop", false},
        {"lower and upper case differ", "aAbBcCdDeEfFgGhH", false},
        {"twice for one player", "aacdefghijklmnop", true},
        {"the last key repeats an earlier one", "abcdefghijklmnoa", true},
        // Entries 15 and 16, the last two of the check.
        {"only the right keys of players 3 and 4 are equal", std::string(11, kEsc) + "q" + std::string(3, kEsc) + "q",
         true},
        // Shift+H is the up arrow's code, and player 3 takes part or not.
        {"a key of player 3 equals player 1's up arrow", std::string(8, kEsc) + "H" + std::string(7, kEsc), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        OpenGraphics();
        DefaultKeys();
        // Players 3 and 4 are not in a match of two, yet the last two cases still expect the
        // warning.
        settings.playerCount = 2;
        AnswerAndStop(c.answers);
        EXPECT_EQ(VerdictLine(), c.warning ? Verdict(kWarning, 12) : Verdict(kAllRight, 10));
    }
    // The warning only warns: both equal keys stay.
    EXPECT_EQ(players[3].keyUp, 'H');
    // Never typed here: player 1 kept its default up key, whose code 72 is also the letter H.
    EXPECT_EQ(players[1].keyUp, 'H');
}

TEST_F(KeyRedefinitionTest, EscKeepsTheKeyAndShowsIt) {
    AnswerAndStop(std::string("q") + kEsc + std::string(14, kEsc));
    EXPECT_EQ(players[1].keyUp, 'q');
    EXPECT_EQ(players[1].keyDown, 80);  // the down arrow, kept
    // The kept code 80 is shown as the character it stands for, P, in the "Down:" row at 30 + 20.
    EXPECT_EQ(Region({60, 50, 67, 57}), Drawn({60, 50, 67, 57}, {{60, 50, "P", 7}}));
}

TEST_F(KeyRedefinitionTest, EnterAndSpaceCanBeKeysButEscCannot) {
    // Two answers and fourteen ESC make sixteen; the x closes the page, so the call returns
    // instead of throwing.
    headless::Type(std::string("\r ") + std::string(14, kEsc) + "x");
    RedefineKeys();
    EXPECT_EQ(players[1].keyUp, 13);
    EXPECT_EQ(players[1].keyDown, 32);
    // Back with a blank screen.
    EXPECT_EQ(CountColour(0, 0, 639, 479, 0), 640 * 480);
}

TEST_F(KeyRedefinitionTest, TheClosingKeyTakesOneCharacterOnly) {
    headless::Type(std::string(16, kEsc));
    // F1 arrives as two characters, 0 and then 59. The closing wait takes the 0, and the 59 is
    // left for the next ReadKey.
    headless::TypeExtended(59);  // F1
    RedefineKeys();
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 59);
}

}  // namespace
