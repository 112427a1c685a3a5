/*
 * Turns typed keys into headings and checks them, first through single calls of SteerHumans and
 * then through whole ticks on the headless screen. The fixture gives each of the four players in
 * the shared records its own keys; a test sets a heading, queues a key, lets it be read and
 * compares dx and dy. Tests that look at pixels or wins call SetUpRound first and then RunTick, so
 * steering shows as a trail.
 */
#include <string>

#include "engine/human_steering.hpp"
#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "tests/pc_fixture.hpp"

namespace {

class HumanSteeringTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings = {2, 1, 2, 50, 'N', 0};
        Bind(1, "wsad");
        Bind(2, "ikjl");
        Bind(3, "8546");
        // These letters have the codes 72, 80, 75 and 77, the scan codes of the arrow keys, so
        // player 4 steers with the arrows.
        Bind(4, "HPKM");
    }
    // keys needs four characters in the order up, down, left, right: with "wsad", 'a' becomes the
    // left key.
    static void Bind(int i, const std::string& keys) {
        players[i].keyUp = static_cast<uint8_t>(keys[0]);
        players[i].keyDown = static_cast<uint8_t>(keys[1]);
        players[i].keyLeft = static_cast<uint8_t>(keys[2]);
        players[i].keyRight = static_cast<uint8_t>(keys[3]);
    }
    static void Head(int i, int dx, int dy) {
        players[i].dx = static_cast<int16_t>(dx);
        players[i].dy = static_cast<int16_t>(dy);
    }
    // Types one key and lets SteerHumans read it.
    static bool Steer(const std::string& key) {
        headless::Type(key);
        return SteerHumans();
    }
};

struct Direction {
    int dx, dy;
};
constexpr Direction up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};

// A macro rather than a function, so that a failure names the line of the test that used it.
#define EXPECT_HEADING(i, d)                  \
    do {                                      \
        EXPECT_EQ(players[i].dx, (d).dx);     \
        EXPECT_EQ(players[i].dy, (d).dy);     \
    } while (0)

TEST_F(HumanSteeringTest, TurnsButNeverStraightBack) {
    struct Row {
        Direction moving;
        Direction after[4];  // after the up, down, left and right key
    };
    const Row rows[] = {
        {up, {up, up, left, right}},
        {down, {down, down, left, right}},
        {left, {up, down, left, left}},
        {right, {up, down, right, right}},
    };
    const std::string keys = "wsad";
    for (const Row& row : rows) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "moving " << row.moving.dx << "," << row.moving.dy << " key " << keys[k]);
            // Set again for each key, since the key before may have turned the player.
            Head(1, row.moving.dx, row.moving.dy);
            EXPECT_TRUE(Steer(std::string(1, keys[k])));
            EXPECT_EQ(lastKey, keys[k]);
            EXPECT_HEADING(1, row.after[k]);
        }
    }
}

TEST_F(HumanSteeringTest, TheUpArrowAndShiftHGiveTheSameCode) {
    Head(4, 1, 0);
    headless::TypeExtended(72);
    EXPECT_TRUE(SteerHumans());
    EXPECT_EQ(lastKey, 'H');
    EXPECT_HEADING(4, up);
    Head(4, 1, 0);
    EXPECT_TRUE(Steer("H"));
    EXPECT_HEADING(4, up);
    headless::TypeExtended(75);  // left arrow
    EXPECT_TRUE(SteerHumans());
    EXPECT_EQ(lastKey, 'K');
    EXPECT_HEADING(4, left);
}

TEST_F(HumanSteeringTest, ASharedKeyTurnsEveryHumanButNoComputer) {
    players[2].keyLeft = 'a';
    players[3].keyRight = 'a';
    players[3].isComputer = 1;
    // All head up, so both left and right are open turns and only isComputer keeps player 3 from
    // taking its key.
    for (int i = 1; i <= 4; ++i) Head(i, 0, -1);
    EXPECT_TRUE(Steer("a"));
    EXPECT_HEADING(1, left);
    EXPECT_HEADING(2, left);
    EXPECT_HEADING(3, up);
    EXPECT_HEADING(4, up);
    // A computer player's own key does nothing to it either.
    EXPECT_TRUE(Steer("4"));
    EXPECT_HEADING(3, up);
}

TEST_F(HumanSteeringTest, AKeyForUpAndLeftTurnsBackOntoTheTrail) {
    // Left alone is refused while moving right. The key first turns the player up, and from up a
    // left turn is allowed, so one key press reverses it.
    players[1].keyUp = 'a';  // 'a' is also its left key
    Head(1, 1, 0);
    EXPECT_TRUE(Steer("a"));
    EXPECT_HEADING(1, left);

    // In play: the player turns straight back and is out in the next tick.
    SetUpRound();
    RunTick();
    Head(1, 1, 0);
    RunTick();
    RunTick();
    headless::Type("a");
    RunTick();
    // The tick that read the key still drew at the head and only then stepped back onto the trail,
    // so the hit counts one tick later.
    EXPECT_EQ(players[2].wins, 0);
    RunTick();
    EXPECT_EQ(players[2].wins, 1);
}

TEST_F(HumanSteeringTest, SpaceAndEnterAskForANewRoundEvenAsSteeringKeys) {
    players[1].keyLeft = ' ';
    Head(1, 0, -1);
    // The false return does not cancel the turn: the same space also steers player 1 left.
    EXPECT_FALSE(Steer(" "));
    EXPECT_HEADING(1, left);
    EXPECT_FALSE(Steer("\r"));
    EXPECT_EQ(lastKey, 13);
    EXPECT_TRUE(Steer("\x1b"));
    EXPECT_EQ(lastKey, 27);
}

TEST_F(HumanSteeringTest, KeysTypedFasterThanTheTicksWaitTheirTurn) {
    SetUpRound();
    RunTick();
    headless::TypeAt(headless::Now(), 'a');
    headless::TypeAt(headless::Now(), 'w');
    RunTick();  // left: draws (213, 399), moves to (212, 399)
    EXPECT_HEADING(1, left);
    RunTick();  // up: draws (212, 399)
    EXPECT_HEADING(1, up);
    RunTick();
    EXPECT_EQ(Pixel(213, 399), 10);
    EXPECT_EQ(Pixel(212, 399), 10);
    EXPECT_EQ(Pixel(212, 398), 10);
    // Had the second key been lost, the third tick would have drawn here, further left.
    EXPECT_EQ(Pixel(211, 399), 0);
    EXPECT_EQ(headless::ScriptLeft(), 0u);
}

TEST_F(HumanSteeringTest, PlayersThatAreOutStillTurnUnseen) {
    SetUpRound();
    RunTick();  // players 3 and 4 are absent and out
    const Framebuffer before = Screen();
    for (const char* key : {"5", "4", "K", "8"}) {
        headless::Type(key);
        RunTick();
    }
    // Player 3 gets 5, 4 and 8: down, left, up. The left turn in between is what lets 8 work after
    // 5.
    EXPECT_HEADING(3, up);
    EXPECT_HEADING(4, left);
    // Only the two heads in play added pixels, and (1, 1) kept its colour.
    EXPECT_EQ(Pixel(1, 1), before[1 * kScreenWidth + 1]);
    EXPECT_EQ(Pixel(1, 2), 4);
    EXPECT_EQ(Pixel(0, 1), 4);
    EXPECT_EQ(CountColour(3, 17, 636, 476, 6) + CountColour(3, 17, 636, 476, 3), 0);
}

}  // namespace
