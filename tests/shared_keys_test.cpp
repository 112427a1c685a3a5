// The PC's table of steering keys, which the gamepads type, follows the
// players' keys wherever the game changes them.
#include <string>

#include "files/key_file.hpp"
#include "platform/pc/steering_keys.hpp"
#include "screens/key_redefinition.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

class SharedKeysTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        for (int i = 1; i <= 4; ++i) SetSteeringKeys(i, 0, 0, 0, 0);
    }
    // The sixteen codes of the table, player by player.
    static std::string Table() {
        std::string codes;
        for (int i = 1; i <= 4; ++i)
            for (SteeringDirection d : {kSteerUp, kSteerDown, kSteerLeft, kSteerRight})
                codes += static_cast<char>(SteeringKey(i, d));
        return codes;
    }
};

}  // namespace

TEST_F(SharedKeysTest, TheKeyFileFillsIt) {
    const std::string keys = "wsadikjltgfh8546";
    WriteFile("vusk.cfg", {keys.begin(), keys.end()});
    ReadKeyFile();
    EXPECT_EQ(Table(), keys);
}

TEST_F(SharedKeysTest, EachAnswerOfTheRedefinitionPageReachesIt) {
    OpenGraphics();
    WriteFile("vusk.cfg", {'H', 'P', 'K', 'M', '8', '5', '4', '6', 'd', 'x', 'z', 'c', 'j', 'n', 'b', 'm'});
    ReadKeyFile();
    // Two answers, then ESC keeps player 1's left; the page then waits for more.
    headless::Type("qa\x1b");
    EXPECT_THROW(RedefineKeys(), headless::ScriptExhausted);
    EXPECT_EQ(Table(), "qaKM8546dxzcjnbm");
}

TEST_F(SharedKeysTest, HotkeyDFillsItWithTheDefaultKeys) {
    OpenGraphics();
    WriteFile("vusk.cfg", {'w', 's', 'a', 'd'});
    settings = {2, 1, 2, 5, 'N', 0};
    lastKey = 100;
    headless::Type("d\r");
    ShowSettingsScreen();
    EXPECT_EQ(Table(), "HPKM8546dxzcjnbm");
}
