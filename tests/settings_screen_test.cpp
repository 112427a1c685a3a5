/*
 * Checks the settings screen from the outside: scripted keys go in, and the drawn pixels, the
 * global settings and players, the key file and the timer vector are compared afterwards. The
 * fixture writes a key file and starts a fresh machine, then a test types a whole visit in advance
 * and runs the screen until the last key closes it. Expected pictures come either from a list of
 * texts or from Baseline, which opens the same page with ENTER alone. Settings, players and
 * lastKey are globals that outlive a visit, so the loops call Fresh before each case.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "engine/round_setup.hpp"
#include "files/tune.hpp"
#include "platform/pc/cp437.hpp"
#include "platform/pc/timer.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/screen_text.hpp"

namespace {

constexpr char kEsc = 27;
// Four bytes a player, in the order up, down, left, right. They differ from the default keys, so a
// test can tell whether the defaults were set.
const std::vector<uint8_t> kOwnKeys{'w', 's', 'a', 'd', 'i', 'k', 'j', 'l', 't', 'g', 'f', 'h', '1', '2', '3', '4'};

std::vector<uint8_t> DefaultKeyBytes() {
    std::vector<uint8_t> keys;
    for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
    return keys;
}

class SettingsScreenTest : public PcTest {
protected:
    // The key file has to be there before a test opens the screen, as every visit reads it.
    void SetUp() override {
        PcTest::SetUp();
        WriteFile("vusk.cfg", kOwnKeys);
        Fresh();
    }
    // A test may end with the tune still playing; it is stopped before the base fixture is torn
    // down.
    void TearDown() override {
        if (tuneBuffer) StopTune();
        PcTest::TearDown();
    }
    // A new start of the program: start values, graphics open.
    void Fresh() {
        headless::Reset();
        ResetGameState();
        OpenGraphics();
        // Two players, level 1, speed 2, five wins to end, sound off, ghost mode off. The tests
        // count their key presses from these values.
        settings = {2, 1, 2, 5, 'N', 0};
        lastKey = 100;
    }
    // The keys are queued first and the screen then runs to its end within the call, so they must
    // finish with one that leaves the page: ENTER, space or ESC.
    static void Run(const std::string& keys) {
        headless::Type(keys);
        ShowSettingsScreen();
    }
    // The page as it stands after ENTER alone from these settings.
    Framebuffer Baseline() {
        // Settings and computer flags are copied out first because Fresh sets them anew. The
        // caller's machine is replaced as well: afterwards the screen and lastKey are those of the
        // baseline visit.
        const MatchSettings s = settings;
        const auto computers = std::vector<uint8_t>{players[1].isComputer, players[2].isComputer,
                                                    players[3].isComputer, players[4].isComputer};
        Fresh();
        settings = s;
        for (int i = 1; i <= 4; ++i) players[i].isComputer = computers[static_cast<size_t>(i - 1)];
        Run("\r");
        return Screen();
    }
    static std::string Keys(int i) {
        return {static_cast<char>(players[i].keyUp), static_cast<char>(players[i].keyDown),
                static_cast<char>(players[i].keyLeft), static_cast<char>(players[i].keyRight)};
    }
};

TEST_F(SettingsScreenTest, DrawsThePage) {
    Run("\r");
    EXPECT_EQ(lastKey, 13);
    EXPECT_EQ(Region({0, 10, 639, 25}), Drawn({0, 10, 639, 25}, {{230, 10, "Quorl Games", 13}}, 2));
    EXPECT_EQ(Region({0, 40, 639, 55}), Drawn({0, 40, 639, 55}, {{265, 40, "V U S K", 12}}, 2));
    const Rect titleRows{0, 26, 639, 39};
    EXPECT_EQ(Region(titleRows), Drawn(titleRows, {{290, 30, "PRESENT", 10}}));
    EXPECT_EQ(Region({0, 60, 639, 97}), Drawn({0, 60, 639, 97}, {{285, 60, "FREEWARE", 10},
                                                                  {197, 80, "Made for you by the VUSK team.", 15},
                                                                  {229, 90, "Free to play and share.", 15}}));

    // The SETTING frame: its top edge leaves the caption free.
    EXPECT_EQ(CountColour(5, 113, 45, 113, 9), 41);
    // Coordinates are inclusive. The caption's seven letters of 8 pixels fill x 50 to 105, with
    // four black pixels kept on either side: 46 to 49 and 106 to 109.
    EXPECT_EQ(CountColour(46, 113, 49, 113, 0), 4);
    EXPECT_EQ(CountColour(106, 113, 109, 113, 0), 4);
    EXPECT_EQ(CountColour(110, 113, 635, 113, 9), 526);
    EXPECT_EQ(CountColour(5, 114, 5, 455, 9), 342);
    EXPECT_EQ(CountColour(635, 114, 635, 455, 9), 342);
    EXPECT_EQ(CountColour(5, 455, 635, 455, 9), 631);
    EXPECT_EQ(CountColour(6, 118, 634, 119, 0), 629 * 2);

    // Hotkey letters are separate texts in colour 2, and the line in colour 7 leaves a blank for
    // each. In "Number of  layers" the second space is character 10, at x 10 + 10 * 8 = 90, which
    // makes room for the "p" at 92.
    const Rect menu{6, 120, 634, 207};
    EXPECT_EQ(Region(menu), Drawn(menu, {{10, 120, "S", 2}, {92, 130, "p", 2}, {92, 140, "w", 2},
                                         {10, 150, "G", 2}, {10, 160, "L", 2}, {17, 120, "ound: ", 7},
                                         {60, 120, "N", 7}, {10, 130, "Number of  layers (2-4):", 7},
                                         {210, 130, "2", 7}, {10, 140, "Number of  ins to end the game (1-50):", 7},
                                         {320, 140, "5", 7}, {10, 150, " ame speed (1-3,3=faster):", 7},
                                         {225, 150, "2", 7}, {10, 170, "1 - Clear screen.", 7},
                                         {10, 180, "2 - Screen is divided into two parts.", 7},
                                         {10, 190, "3 - Randomly located signs Zevra.", 7},
                                         {10, 200, "4 - Randomly located dots.", 7}, {10, 160, " evel: ", 7},
                                         {60, 160, "1", 7}}));

    // The region cuts through both captions: of PLAYERS, on rows 220 to 227, it holds the last
    // four rows, and of COMPUTER IQ SETTINGS, from row 335, the first three.
    const Rect players12{11, 224, 629, 337};
    EXPECT_EQ(Region(players12),
              Drawn(players12, {{50, 220, "PLAYERS", 9},
                                {15, 260, "R", 2}, {15, 270, "D", 2},
                                {15, 260, " edefine keys.", 7}, {15, 270, " efault keys.", 7},
                                {15, 250, "Keys are in the order ▲,▼,«,»."_cp437, 7},
                                {15, 240, "H, P, K, M for player one means ▲,▼,«,»."_cp437, 7},
                                {15, 230, "To choose the Human/Computer press the number of the player.", 7},
                                {15, 290, "PLAYER 1", 10}, {15, 300, "Human", 7}, {15, 315, "Keys:", 7},
                                {60, 315, "wsad", 7}, {170, 290, "PLAYER 2", 13}, {170, 300, "Human", 7},
                                {170, 315, "Keys:", 7}, {215, 315, "ikjl", 7}, {50, 335, "COMPUTER IQ SETTINGS", 9}}));
    EXPECT_EQ(Region({16, 343, 624, 444}), Drawn({16, 343, 624, 444}, {{200, 385, "!!!  UNDER CONSTRUCTION  !!!", 12}}));
    EXPECT_EQ(CountColour(10, 223, 45, 223, 9) + CountColour(110, 223, 630, 223, 9), 36 + 521);
    EXPECT_EQ(CountColour(15, 338, 45, 338, 9) + CountColour(215, 338, 625, 338, 9), 31 + 411);

    // 19 + 51 + 9 = 79 characters of 8 pixels, so from x 5 the line ends at 636, just inside the
    // screen.
    const std::string quit = "Start: ENTER, SPACE" + std::string(51, ' ') + "Quit: ESC";
    EXPECT_EQ(Region({0, 456, 639, 479}), Drawn({0, 456, 639, 479}, {{5, 460, quit, 4}}));
}

TEST_F(SettingsScreenTest, HotkeysStepAndWrapAndEraseTheOldValue) {
    struct Case {
        const char* keys;
        // A pointer to member lets one loop set and check four different settings.
        uint8_t MatchSettings::*field;
        uint8_t from;
        uint8_t to;
        int x, y;
    };
    // One press from every value, and the whole round of each wrap.
    const Case cases[] = {
        {"p", &MatchSettings::playerCount, 2, 3, 210, 130},
        {"pp", &MatchSettings::playerCount, 2, 4, 210, 130},
        {"ppp", &MatchSettings::playerCount, 2, 2, 210, 130},
        {"w", &MatchSettings::winsToEnd, 1, 2, 320, 140},
        {"w", &MatchSettings::winsToEnd, 9, 10, 320, 140},
        {"w", &MatchSettings::winsToEnd, 49, 50, 320, 140},
        {"w", &MatchSettings::winsToEnd, 50, 1, 320, 140},
        {"ww", &MatchSettings::winsToEnd, 49, 1, 320, 140},
        {"g", &MatchSettings::gameSpeed, 1, 2, 225, 150},
        {"g", &MatchSettings::gameSpeed, 2, 3, 225, 150},
        {"g", &MatchSettings::gameSpeed, 3, 1, 225, 150},
        {"gg", &MatchSettings::gameSpeed, 1, 3, 225, 150},
        {"ggg", &MatchSettings::gameSpeed, 1, 1, 225, 150},
        {"l", &MatchSettings::level, 1, 2, 60, 160},
        {"l", &MatchSettings::level, 2, 3, 60, 160},
        {"l", &MatchSettings::level, 3, 4, 60, 160},
        {"l", &MatchSettings::level, 4, 1, 60, 160},
        {"llll", &MatchSettings::level, 1, 1, 60, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " from " + std::to_string(c.from));
        Fresh();
        settings.*c.field = c.from;
        Run(std::string(c.keys) + "\r");
        EXPECT_EQ(settings.*c.field, c.to);
        const std::string shown = std::to_string(c.to);
        // The region is two digits wide, so a leftover digit shows up: when 50 wraps to 1, the
        // cell from x 328 to 335 must be blank again.
        EXPECT_EQ(Region({c.x, c.y, c.x + 15, c.y + 7}), Drawn({c.x, c.y, c.x + 15, c.y + 7}, {{c.x, c.y, shown, 7}}));
    }
    // Leaving with the sound on starts the tune, so its file must exist for the odd numbers of
    // presses.
    WriteFile("vusk.zsn", {2, 0, 0, 0});
    for (const char* keys : {"s", "ss", "sss"}) {
        SCOPED_TRACE(keys);
        Fresh();
        Run(std::string(keys) + "\r");
        const char* shown = std::string(keys).size() % 2 ? "Y" : "N";
        EXPECT_EQ(settings.soundOn, shown[0]);
        EXPECT_EQ(Region({60, 120, 67, 127}), Drawn({60, 120, 67, 127}, {{60, 120, shown, 7}}));
        if (tuneBuffer) StopTune();
    }
}

TEST_F(SettingsScreenTest, EveryVisitReadsTheKeyFileBeforeItClearsTheScreen) {
    // Without the key file the program stops on the picture it had.
    for (const int visit : {1, 2}) {
        SCOPED_TRACE(visit);
        Fresh();
        // The second pass makes a complete visit first, to show that the keys are read again and
        // not kept from the earlier visit.
        if (visit == 2) Run("\r");
        SetUpRound();
        const Framebuffer before = Screen();
        std::filesystem::remove(dir_ / "vusk.cfg");
        headless::Type("\r");
        EXPECT_EQ(ExitCode(ShowSettingsScreen), 2);
        EXPECT_EQ(Console().rfind("Runtime error 002 at ", 0), 0u) << Console();
        EXPECT_TRUE(Screen() == before);
        EXPECT_EQ(Pixel(1, 1), 4);  // the round's border still stands
        // The next pass opens the screen normally before it removes the file again.
        WriteFile("vusk.cfg", kOwnKeys);
    }
}

TEST_F(SettingsScreenTest, FewerPlayersWipeTheColumnsNoLongerShown) {
    players[4].isComputer = 1;
    Run("pp\r");
    // Covers columns 3 and 4, at x 325 and 480. Player 4 is a computer, so no keys may appear
    // below its name.
    const Rect columns34{325, 290, 629, 325};
    EXPECT_EQ(Region(columns34), Drawn(columns34, {{325, 290, "PLAYER 3", 6}, {325, 300, "Human", 7},
                                                   {325, 315, "Keys:", 7}, {370, 315, "tgfh", 7},
                                                   {480, 290, "PLAYER 4", 3}, {480, 300, "Computer", 7}}));
    // From 4 back to 2 within one visit.
    Fresh();
    players[4].isComputer = 1;
    Run("ppp\r");
    EXPECT_EQ(settings.playerCount, 2);
    EXPECT_EQ(CountColour(325, 290, 629, 325, 0), 305 * 36);
    EXPECT_EQ(Screen(), Baseline());
}

TEST_F(SettingsScreenTest, NumberKeysSwitchHumanAndComputer) {
    // Human, computer, human, computer: each change wipes what was shown.
    Run("111\r");
    EXPECT_EQ(players[1].isComputer, 1);
    // Ends at x 160, short of column 2 at 170. With "Computer" as the sole expected text, any
    // remains of "Human" or the keys line fail the test.
    const Rect column1{15, 300, 160, 322};
    EXPECT_EQ(Region(column1), Drawn(column1, {{15, 300, "Computer", 7}}));

    Fresh();
    Run("11\r");
    EXPECT_EQ(players[1].isComputer, 0);
    EXPECT_EQ(Region(column1), Drawn(column1, {{15, 300, "Human", 7}, {15, 315, "Keys:", 7}, {60, 315, "wsad", 7}}));

    // A column not shown changes unseen, and shows its choice once shown.
    Fresh();
    Run("3\r");
    EXPECT_EQ(players[3].isComputer, 1);
    EXPECT_EQ(CountColour(325, 290, 629, 325, 0), 305 * 36);
    // The first visit left 13 in lastKey, so the start value is put back by hand. Fresh would also
    // undo the choice made for player 3.
    lastKey = 100;
    Run("p\r");
    const Rect column3{325, 300, 470, 322};
    EXPECT_EQ(Region(column3), Drawn(column3, {{325, 300, "Computer", 7}}));
}

TEST_F(SettingsScreenTest, DefaultKeysAreSetAndSavedAlsoForComputers) {
    Run("2d\r");
    EXPECT_EQ(Keys(1), "HPKM");
    EXPECT_EQ(Keys(2), "8546");
    EXPECT_EQ(Keys(3), "dxzc");
    EXPECT_EQ(Keys(4), "jnbm");
    EXPECT_EQ(ReadFile("vusk.cfg"), DefaultKeyBytes());
    // Reaches across column 2 too: player 2 has new keys, but as a computer it must show none.
    const Rect keysLine{15, 315, 324, 322};
    EXPECT_EQ(Region(keysLine), Drawn(keysLine, {{15, 315, "Keys:", 7}, {60, 315, "HPKM", 7}}));
}

TEST_F(SettingsScreenTest, GhostModeTogglesUnseen) {
    const Framebuffer plain = Baseline();
    struct Case {
        const char* what;
        // A function and not a string, since F1 is an extended key and has to be typed through its
        // own call.
        void (*type)();
        uint8_t ghost;
    };
    // F1's extended code and the character code of ";" are both 59, and either one toggles the
    // mode. Two presses in any mix therefore return it to 0.
    const Case cases[] = {
        {"F1", [] { headless::TypeExtended(59); }, 1},
        {";", [] { headless::Type(";"); }, 1},
        {"F1 and ;", [] { headless::TypeExtended(59); headless::Type(";"); }, 0},
        {"F1 twice", [] { headless::TypeExtended(59); headless::TypeExtended(59); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        c.type();
        Run("\r");
        EXPECT_EQ(settings.ghostMode, c.ghost);
        EXPECT_TRUE(Screen() == plain);
    }
}

TEST_F(SettingsScreenTest, OnlyLowerCaseLettersAreHotkeys) {
    const Framebuffer plain = Baseline();
    Fresh();
    Run("SPWGLRDX\r");  // R or D acting would ask for keys or set the defaults
    EXPECT_EQ(settings.playerCount, 2);
    EXPECT_EQ(settings.winsToEnd, 5);
    EXPECT_EQ(settings.gameSpeed, 2);
    EXPECT_EQ(settings.level, 1);
    EXPECT_EQ(settings.soundOn, 'N');
    EXPECT_EQ(Keys(1), "wsad");
    EXPECT_TRUE(Screen() == plain);
}

TEST_F(SettingsScreenTest, NoAnswerOnTheRedefinitionPageClosesThePage) {
    const Framebuffer plain = Baseline();
    for (const char last : {kEsc, '\r', ' '}) {
        SCOPED_TRACE(int(last));
        Fresh();
        // Sixteen answers, one for each key of the four players, then "x" for the "Press any
        // key..." prompt and ENTER for the settings page. ESC keeps the old key, while ENTER and
        // space become player 4's right key.
        Run("r" + std::string(15, kEsc) + last + "x" + "\r");
        EXPECT_EQ(lastKey, 13);
        // Nothing left over means the page stayed open until the final ENTER; had an answer closed
        // it, later keys would still be waiting.
        EXPECT_EQ(headless::ScriptLeft(), 0u);
        EXPECT_FALSE(KeyPressed());
        EXPECT_EQ(Keys(1), "wsad");
        EXPECT_EQ(players[4].keyRight, last == kEsc ? '4' : last);
        // Player 4's changed key does not show, as the page lists two players here.
        EXPECT_TRUE(Screen() == plain);
    }
    // F1 at "Press any key..." reaches the page as ghost mode.
    Fresh();
    headless::Type("r" + std::string(16, kEsc));
    headless::TypeExtended(59);
    Run("\r");
    EXPECT_EQ(settings.ghostMode, 1);
}

TEST_F(SettingsScreenTest, LeavingWritesTheKeysAndStartsTheTuneWhicheverKeyLeaves) {
    WriteFile("vusk.zsn", {3, 0, 0xB8, 0x01, 0, 0, 0, 0});
    for (const char leave : {'\r', ' ', kEsc}) {
        SCOPED_TRACE(int(leave));
        // The pass before left the default keys in the file; without this the check below could
        // succeed on old contents.
        WriteFile("vusk.cfg", kOwnKeys);
        Fresh();
        Run(std::string("ds") + leave);
        EXPECT_EQ(lastKey, leave);
        EXPECT_EQ(ReadFile("vusk.cfg"), DefaultKeyBytes());
        // The "s" turned the sound on, so the tune's handler must now hold the timer tick.
        EXPECT_EQ(GetIntVec(kTimerVector), &TuneTick);
        StopTune();
    }
}

}  // namespace
