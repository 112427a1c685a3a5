// Only a loop that polls and polls again waits for the next key; a tick
// never does, the first tick after the settings screen included.
#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

constexpr uint8_t kLeftArrow = 75;

class IdlePollTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        WriteFile("vusk.cfg", {72, 80, 75, 77, '8', '5', '4', '6', 'd', 'x', 'z', 'c', 'j', 'n', 'b', 'm'});
        OpenGraphics();
        settings = {2, 1, 2, 5, 'N', 0};
        lastKey = 100;
    }
};

TEST_F(IdlePollTest, TheSettingsPageWaitsForItsKeyWithoutSpinning) {
    // A page that never waited would never see the virtual clock reach the key.
    headless::TypeAt(500 * headless::kMs, '\r');
    ShowSettingsScreen();
    EXPECT_EQ(lastKey, 13);
    EXPECT_EQ(headless::Now(), 500 * headless::kMs);
}

TEST_F(IdlePollTest, TheFirstTickOfAMatchWaitsOnlyItsDelay) {
    headless::Type("\r");
    ShowSettingsScreen();
    SetUpRound();
    const int64_t start = headless::Now();
    // A key typed 3 ms into the first tick is the second tick's.
    headless::TypeAt(start + 3 * headless::kMs, 0, kLeftArrow);
    RunTick();
    // Two players at speed 2: the absent records are out, so 5 ms.
    EXPECT_EQ(headless::Now() - start, 5 * headless::kMs);
    RunTick();
    // Player 1 went up in the first tick, then turned: its second pixel is
    // above its first, not beside it.
    EXPECT_EQ(Pixel(213, 400), 10);
    EXPECT_EQ(Pixel(213, 399), 10);
    EXPECT_EQ(Pixel(212, 400), 0);
    EXPECT_EQ(players[1].dx, -1);
}

}  // namespace
