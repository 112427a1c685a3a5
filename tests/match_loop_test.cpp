/*
 * Runs the whole program through RunMatchLoop on scripted keys and time, and checks its exit code,
 * its console text, the stored keys and settings, and the screen. The loop comes back only when
 * the program ends, so screens in between are caught by PhotographTick, which sits on the timer
 * interrupt and copies the screen at the times a test asks for. SetUp writes the key file that the
 * program reads at its start. A test that runs the program more than once has to reset the
 * headless machine and the game state in between.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program/match_loop.hpp"
#include "files/tune.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

constexpr char kEsc = 27;
constexpr int64_t kMs = headless::kMs;
constexpr uint8_t kLeftArrow = 75;
const std::string kReport = "Doba spusteni programu: 0 min 0 sek.\nThank you for playing VUSK. See you soon!\n";

// Photographs of the screen taken from the timer tick, as a resident
// program would: each one at the first tick from its time on.
struct Photo {
    int64_t at;
    Framebuffer screen{};
    bool taken = false;
};
// Global because a timer handler takes no arguments. A second run in the same test has to clear it
// first, or photos[0] would still be the picture from the run before.
std::vector<Photo> photos;
void PhotographTick() {
    for (Photo& p : photos) {
        // Without the taken flag each later tick would overwrite the picture. The photograph can
        // be up to one tick late, so tests keep their times well away from the keys that change
        // the screen.
        if (!p.taken && headless::Now() >= p.at) {
            p.screen = Screen();
            p.taken = true;
        }
    }
}

// The counterpart of Region for a photograph: row by row with both corners included, so the result
// can be compared directly with Drawn.
std::vector<uint8_t> RegionOf(const Framebuffer& f, Rect r) {
    std::vector<uint8_t> out;
    for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x <= r.x2; ++x) out.push_back(f[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)]);
    return out;
}
int PixelOf(const Framebuffer& f, int x, int y) { return f[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)]; }

class MatchLoopTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        // Sixteen bytes, one for each key: player 1's up, down, left and right, then the same for
        // players 2 to 4.
        std::vector<uint8_t> keys;
        for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
        WriteFile("vusk.cfg", keys);
        photos.clear();
    }
    void TearDown() override {
        // A run that ended early can leave the buffer allocated. The pointer is cleared so that
        // the next test does not free it again.
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
        PcTest::TearDown();
    }
    // Runs the program with photographs at these times (sound off only:
    // the tune player takes the timer tick).
    static int RunWithPhotos(std::initializer_list<int64_t> times) {
        for (int64_t t : times) photos.push_back({t});
        // Hooked before the program starts, as it does not return until its end.
        SetIntVec(kTimerVector, &PhotographTick);
        return ExitCode(RunMatchLoop);
    }
    static bool AllBlack() { return CountColour(0, 0, 639, 479, 0) == 640 * 480; }
    // Enter, then player 1 turns left into the border and player 2 wins
    // the round after about a second.
    static void StartAndLetPlayerTwoWin() {
        headless::Type("\r");
        headless::TypeExtended(kLeftArrow);
    }
    // The wins counter of a player as it shows on a photograph.
    static void ExpectCounter(const Framebuffer& f, int player, const char* wins) {
        // Player 2's counter is at 500 + 60 = 560. The cell is two characters wide and a little
        // higher than the text, so a second digit or remains of an old number would show up as a
        // difference.
        const int x = 500 + 30 * player;
        const Rect cell{x, 3, x + 15, 12};
        EXPECT_EQ(RegionOf(f, cell), Drawn(cell, {{x, 5, wins, playerColour[static_cast<size_t>(player)]}})) << "player " << player;
    }
};

TEST_F(MatchLoopTest, WithoutTheDriverFileItSaysSoAndEndsWithOne) {
    std::filesystem::remove(dir_ / "EGAVGA.BGI");
    EXPECT_EQ(ExitCode(RunMatchLoop), 1);
    EXPECT_EQ(Console(), "Nepodarilo se zavest grafiku! Zkontrolujte, zda je u hry soubor EGAVGA.BGI.\n");
    EXPECT_FALSE(GraphicsOpen());
}

TEST_F(MatchLoopTest, KeyFileErrorsStopBeforeAnythingIsDrawn) {
    std::filesystem::remove(dir_ / "vusk.cfg");
    EXPECT_EQ(ExitCode(RunMatchLoop), 2);
    EXPECT_EQ(Console(), "Runtime error 002 at 2A10:0010.\n");
    EXPECT_TRUE(AllBlack());

    headless::Reset();
    ResetGameState();
    // Six keys only: player 1's four and player 2's up and down. Reading the seventh fails with
    // error 100, and the keys read until then stay set.
    WriteFile("vusk.cfg", {72, 80, 75, 77, 56, 53});
    EXPECT_EQ(ExitCode(RunMatchLoop), 100);
    EXPECT_EQ(Console(), "Runtime error 100 at 2A10:0050.\n");
    EXPECT_TRUE(AllBlack());
    EXPECT_EQ(players[1].keyRight, 77);
    EXPECT_EQ(players[2].keyUp, 56);
    EXPECT_EQ(players[2].keyDown, 53);
    EXPECT_EQ(players[2].keyLeft, 0);
}

TEST_F(MatchLoopTest, EscOnTheFirstSettingsScreenEndsWithTheReport) {
    for (const bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        headless::Reset();
        ResetGameState();
        // Without the tune file in the first round, with one in the second.
        std::filesystem::remove(dir_ / "vusk.zsn");
        if (sound) WriteFile("vusk.zsn", {3, 0, 0xB8, 0x01, 0, 0, 0, 0});
        headless::SetTimeOfDay(10, 15, 30, 50);
        // ESC leaves the settings and x answers the wait for a key after the report.
        headless::Type(sound ? "s\x1b" "x" : "\x1b" "x");
        EXPECT_EQ(ExitCode(RunMatchLoop), 0);
        EXPECT_EQ(Console(), kReport);
        EXPECT_EQ(headless::ScriptLeft(), 0u);
        EXPECT_EQ(startTime.hour, 10);
        EXPECT_EQ(startTime.minute, 15);
        EXPECT_EQ(startTime.second, 30);
        // The page showed the start values.
        EXPECT_EQ(settings.playerCount, 2);
        EXPECT_EQ(Region({320, 140, 335, 147}), Drawn({320, 140, 335, 147}, {{320, 140, "5", 7}}));
        EXPECT_EQ(ReadFile("vusk.cfg").size(), 16u);
        // With sound on, the tune player had taken the timer tick and memory. The program must
        // give back both and silence the speaker before it ends.
        EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
        EXPECT_FALSE(SpeakerOn());
        EXPECT_EQ(HeapInUse(), 0u);
    }
}

TEST_F(MatchLoopTest, TheFirstSettingsScreenShowsTheStartValues) {
    // ESC comes 200 ms after the photograph, so the page is still waiting for its key when the
    // picture is taken.
    headless::TypeAt(500 * kMs, kEsc);
    headless::Type("x");
    EXPECT_EQ(RunWithPhotos({300 * kMs}), 0);
    ASSERT_TRUE(photos[0].taken);
    const Framebuffer& page = photos[0].screen;
    // Sound N, 2 players, 5 wins, speed 2, level 1.
    for (const Text& value : {Text{60, 120, "N", 7}, Text{210, 130, "2", 7}, Text{320, 140, "5", 7},
                              Text{225, 150, "2", 7}, Text{60, 160, "1", 7}}) {
        SCOPED_TRACE(testing::Message() << "value at " << value.x << "," << value.y);
        // Two characters wide, so that a value with an extra digit would fail.
        const Rect cell{value.x, value.y, value.x + 15, value.y + 7};
        EXPECT_EQ(RegionOf(page, cell), Drawn(cell, {value}));
    }
    // Two human players, columns 3 and 4 not shown.
    const Rect columns{11, 288, 629, 325};
    // Keys are shown as the characters of their codes: the arrows 72, 80, 75 and 77 read as HPKM.
    EXPECT_EQ(RegionOf(page, columns), Drawn(columns, {{15, 290, "PLAYER 1", 10}, {15, 300, "Human", 7},
                                                      {15, 315, "Keys:", 7}, {60, 315, "HPKM", 7},
                                                      {170, 290, "PLAYER 2", 13}, {170, 300, "Human", 7},
                                                      {170, 315, "Keys:", 7}, {215, 315, "8546", 7}}));
}

TEST_F(MatchLoopTest, TheFirstMatchStartsWithoutGhostMode) {
    // Player 1 goes up, then left, down and right back onto its own trail.
    headless::Type("\r");
    // An arrow is two characters, a 0 and its scan code. All three turns are typed at the same
    // moment, which keeps the loop small and closes it long before the photograph.
    for (const uint8_t arrow : {uint8_t{75}, uint8_t{80}, uint8_t{77}}) headless::TypeAt(50 * kMs, 0, arrow);
    headless::TypeAt(1500 * kMs, kEsc);
    headless::TypeAt(2000 * kMs, kEsc);
    headless::Type("x");
    EXPECT_EQ(RunWithPhotos({1000 * kMs}), 0);
    ASSERT_TRUE(photos[0].taken);
    const Framebuffer& round = photos[0].screen;
    ExpectCounter(round, 1, "0");
    ExpectCounter(round, 2, "1");  // player 1 went out on its trail
    // Player 1 started in column 213 and came back to it from the left, so its colour 10 anywhere
    // from column 214 on would mean that its own trail had not stopped it.
    const std::vector<uint8_t> right = RegionOf(round, {214, 17, 636, 476});
    EXPECT_EQ(std::count(right.begin(), right.end(), 10), 0) << "player 1 went on";
    EXPECT_EQ(PixelOf(round, 213, 390), 10);
}

TEST_F(MatchLoopTest, EscInARoundBringsBackTheSettingsAndANewMatchFromNoWins) {
    StartAndLetPlayerTwoWin();
    headless::TypeAt(3000 * kMs, kEsc);      // leaves the match
    headless::Type("\r");                    // the next match
    // The program ends at this second ESC, apart from two keys that cost no time, hence the 4
    // seconds in the report.
    headless::TypeAt(4000 * kMs, kEsc);
    headless::Type(std::string(1, kEsc) + "x");
    EXPECT_EQ(RunWithPhotos({2900 * kMs, 3600 * kMs}), 0);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
    ASSERT_TRUE(photos[0].taken && photos[1].taken);
    ExpectCounter(photos[0].screen, 2, "1");  // player 2 won the first round
    // All four counters are drawn, though only two players take part.
    for (int i = 1; i <= 4; ++i) ExpectCounter(photos[1].screen, i, "0");
    EXPECT_EQ(Console(), "Doba spusteni programu: 0 min 4 sek.\nThank you for playing VUSK. See you soon!\n");
}

TEST_F(MatchLoopTest, SpaceInARoundStartsAFreshRoundWithTheWinsAsTheyStand) {
    StartAndLetPlayerTwoWin();
    // Falls between the two photographs, at 1900 and 2500 ms, so they show the old round and the
    // new one.
    headless::TypeAt(2000 * kMs, ' ');
    headless::TypeAt(3000 * kMs, kEsc);
    headless::Type(std::string(1, kEsc) + "x");
    EXPECT_EQ(RunWithPhotos({1900 * kMs, 2500 * kMs}), 0);
    ASSERT_TRUE(photos[0].taken && photos[1].taken);
    const Framebuffer& before = photos[0].screen;
    const Framebuffer& after = photos[1].screen;
    EXPECT_EQ(PixelOf(before, 100, 400), 10);  // player 1's way into the border
    ExpectCounter(after, 2, "1");
    EXPECT_EQ(PixelOf(after, 100, 400), 0);    // a cleared arena
    EXPECT_EQ(PixelOf(after, 213, 350), 10);   // both head up again
    EXPECT_EQ(PixelOf(after, 426, 350), 13);
}

TEST_F(MatchLoopTest, AMatchEndsOnTheFinalScoreAndEveryKeyThereLeadsToTheSettings) {
    for (const char closing : {' ', '\r', kEsc}) {
        SCOPED_TRACE(int(closing));
        headless::Reset();
        ResetGameState();
        photos.clear();
        // 45 presses lead from 5 to 50 and the 46th wraps round to 1, so the first round won
        // decides the match.
        headless::Type(std::string(46, 'w'));  // 5 up to 50, then 1
        StartAndLetPlayerTwoWin();
        headless::TypeAt(3000 * kMs, static_cast<uint8_t>(closing));
        // The SPACE or ENTER from there must not close the settings screen,
        // which waits for its own key.
        headless::TypeAt(3500 * kMs, kEsc);
        headless::Type("x");
        EXPECT_EQ(RunWithPhotos({2500 * kMs}), 0);
        // Had the closing key passed on to the settings page, SPACE or ENTER would have started
        // another match. The ESC at 3500 ms would then only have left that match, and the x would
        // not have ended the program.
        EXPECT_EQ(headless::ScriptLeft(), 0u);
        EXPECT_EQ(settings.winsToEnd, 1);
        ASSERT_TRUE(photos[0].taken);
        const Framebuffer& score = photos[0].screen;
        EXPECT_EQ(RegionOf(score, {40, 20, 127, 27}), Drawn({40, 20, 127, 27}, {{40, 20, "FINAL SCORE", 9}}));
        // The rows go by rank and not by player number: player 2 won and stands first, in its own
        // colour 13. The strip covers the full width, so nothing else may be drawn beside the
        // text.
        const Rect row1{0, 90, 639, 97};
        EXPECT_EQ(RegionOf(score, row1), Drawn(row1, {{40, 90, "1", 13}, {45, 90, ". is player number", 13},
                                                      {200, 90, "2", 13}, {220, 90, "with", 13}, {260, 90, "1", 13},
                                                      {280, 90, "wins.", 13}, {325, 90, "(Human)", 13}}));
        const Rect row2{0, 130, 639, 137};
        EXPECT_EQ(RegionOf(score, row2), Drawn(row2, {{40, 130, "2", 10}, {45, 130, ". is player number", 10},
                                                      {200, 130, "1", 10}, {220, 130, "with", 10}, {260, 130, "0", 10},
                                                      {280, 130, "wins.", 10}, {325, 130, "(Human)", 10}}));
        // Ranks 3 and 4 would stand 40 pixels apart like the first two, at 170 and 210. With two
        // players these 48 rows must stay black.
        const std::vector<uint8_t> rows34 = RegionOf(score, {0, 170, 639, 217});
        EXPECT_EQ(std::count(rows34.begin(), rows34.end(), 0), 640 * 48);
        // Back on the settings page, which the exit left on the screen.
        EXPECT_EQ(Region({5, 460, 156, 467}), Drawn({5, 460, 156, 467}, {{5, 460, "Start: ENTER, SPACE", 4}}));
    }
}

}  // namespace
