/*
 * Checks how a computer player picks its heading by predicting the random draws behind it.
 * SteerComputer seeds the generator from the time of day, so a test sets the clock, replays the
 * same draws and knows which stage of the decision will act. It then lights pixels around the
 * head, places the player, steers once and compares the heading or the probe position. The replay
 * has to match the draws in order and number, since one more or less shifts those that follow.
 */
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/computer_steering.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/random.hpp"
#include "tests/pc_fixture.hpp"

namespace {

struct Direction {
    int dx, dy;
};
constexpr Direction up{0, -1}, down{0, 1}, left{-1, 0}, right{1, 0};

class ComputerSteeringTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings = {2, 1, 2, 50, 'N', 0};
        players[1].isComputer = 1;
        players[2].isComputer = 1;
    }
    static void Place(int i, int x, int y, Direction d) {
        players[i].x = static_cast<int16_t>(x);
        players[i].y = static_cast<int16_t>(y);
        players[i].dx = static_cast<int16_t>(d.dx);
        players[i].dy = static_cast<int16_t>(d.dy);
    }
    static Direction Heading(int i) { return {players[i].dx, players[i].dy}; }
    // Sets the clock to the first time of day whose seed makes `draws` true;
    // `draws` replays the generator from that seed, as SteerComputer will.
    static bool ClockWhere(const std::function<bool()>& draws) {
        // Steps of 5 hundredths skip no seed, because the clock behind Randomize moves in ticks of
        // about 5.49 hundredths. On success the clock stays at the time found, so later
        // SteerComputer calls draw the same numbers until it moves.
        for (int minute = 0; minute < 60; ++minute)
            for (int second = 0; second < 60; ++second)
                for (int hundredths = 0; hundredths < 100; hundredths += 5) {
                    headless::SetTimeOfDay(10, minute, second, hundredths);
                    Randomize();
                    if (draws()) return true;
                }
        return false;
    }
    static int DrawLookAhead() {
        // Draws of 0 to 14 become 20 and 15 to 24 stand: 7 looks 20 pixels ahead, 17 looks 17. The
        // result is never below 15.
        const int l = Random(25);
        return l <= 14 ? 20 : l;
    }
};

// Free pixels from the head up to a lit one, in each direction. None is 0
// and none above 14, so no draw of lookAhead caps a run and no escape acts.
struct Runs {
    int up, down, left, right;
};

bool Same(Direction a, Direction b) { return a.dx == b.dx && a.dy == b.dy; }
// Refuses only a turn straight back: heading up (0,-1) with to down (0,1) stays up.
void TurnTo(Direction& heading, Direction to) {
    if (!Same(heading, {-to.dx, -to.dy})) heading = to;
}

struct Decision {
    bool pairTies, tripleTies;
    Direction heading;
};

// One call's draws replayed from the generator as it stands, by the rules:
// the look-ahead, the pair ties, the triple ties, the longest run.
Decision Replay(const Runs& r, Direction heading) {
    // Drawn only to move the generator on, as a look-ahead of 15 or more cannot cut a run of 14.
    Random(25);
    Decision d{false, false, heading};
    d.pairTies = Random(50) == 0;
    if (d.pairTies) {
        const struct {
            int a, b;
            Direction first, second;
        } pairs[] = {{r.up, r.down, up, down},    {r.left, r.right, left, right}, {r.up, r.right, up, right},
                     {r.left, r.down, left, down}, {r.up, r.left, up, left},       {r.down, r.right, down, right}};
        // A coin is drawn only for a pair that ties, so the runs decide how many draws precede the
        // triple stage. Each turn is checked against the heading the previous pair left, which
        // makes the table's order matter.
        for (const auto& p : pairs)
            if (p.a == p.b) TurnTo(d.heading, Random(2) == 0 ? p.first : p.second);
    }
    d.tripleTies = Random(50) == 0;
    if (d.tripleTies) {
        const struct {
            int a, b, c;
            Direction set[3];
        } triples[] = {{r.up, r.down, r.left, {up, down, left}},
                       {r.up, r.down, r.right, {up, down, right}},
                       {r.down, r.left, r.right, {down, left, right}},
                       {r.up, r.left, r.right, {up, left, right}}};
        // A triple sets the heading outright, so unlike a pair it may turn the player straight
        // back. If several tie, the last one stands.
        for (const auto& t : triples)
            if (t.a == t.b && t.b == t.c) d.heading = t.set[Random(3)];
    }
    // A shared longest run, such as 7 7 3 3, changes nothing. A single longest one overrides the
    // ties, even straight back.
    if (Random(2) == 0) {
        if (r.up > r.down && r.up > r.left && r.up > r.right) d.heading = up;
        else if (r.down > r.up && r.down > r.left && r.down > r.right) d.heading = down;
        else if (r.left > r.up && r.left > r.down && r.left > r.right) d.heading = left;
        else if (r.right > r.up && r.right > r.down && r.right > r.left) d.heading = right;
    }
    return d;
}

// A macro, so that a failure names the line of the test using it. It evaluates d twice, so d must
// have no side effects.
#define EXPECT_HEADING(i, d)                  \
    do {                                      \
        EXPECT_EQ(players[i].dx, (d).dx);     \
        EXPECT_EQ(players[i].dy, (d).dy);     \
    } while (0)

// The clock stands still between the two calls, so both players get the same seed. With a
// look-ahead of 20 their scans to the right end at x 221 and 421.
TEST_F(ComputerSteeringTest, PlayersSteeredInOneClockStepLookEquallyFar) {
    std::set<int> seen;
    for (int second = 0; second < 40; ++second) {
        SCOPED_TRACE(second);
        headless::SetTimeOfDay(11, 30, second, 0);
        Randomize();
        const int lookAhead = DrawLookAhead();
        seen.insert(lookAhead);
        Place(1, 200, 240, up);
        Place(2, 400, 100, left);
        SteerComputer(1);
        SteerComputer(2);
        // In an open field the right-hand scan reads lookAhead + 1 pixels.
        EXPECT_EQ(players[1].probeX, 200 + lookAhead + 1);
        EXPECT_EQ(players[1].probeY, 240);
        EXPECT_EQ(players[2].probeX, 400 + lookAhead + 1);
    }
    // Keeps the loop from passing on a single look-ahead: 20 and at least four other values must
    // turn up.
    EXPECT_EQ(seen.count(20), 1u);
    EXPECT_GT(seen.size(), 4u);
}

TEST_F(ComputerSteeringTest, AScanStopsAtTheFirstLitPixelOrAtLookAheadPlusOne) {
    int lookAhead = 0;
    ASSERT_TRUE(ClockWhere([&] { return (lookAhead = DrawLookAhead()) == 17; }));
    struct Row {
        int distance;
        int probeX;
        int lastPixel;
    };
    // With look-ahead 17 the scan reads as far as x 218. Pixels at 201, 217 and 218 stop it and
    // leave 12 in lastPixel; one at 219 is out of reach, so the scan ends at 218 with 0.
    const Row rows[] = {
        {1, 201, 12},
        {lookAhead, 200 + lookAhead, 12},
        {lookAhead + 1, 200 + lookAhead + 1, 12},
        {lookAhead + 2, 200 + lookAhead + 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        ClearDevice();
        PutPixel(200 + row.distance, 240, 12);
        Place(1, 200, 240, up);
        SteerComputer(1);
        EXPECT_EQ(players[1].probeX, row.probeX);
        EXPECT_EQ(lastPixel, row.lastPixel);
    }
}

TEST_F(ComputerSteeringTest, TheLongestRunWinsOnlyWhenStrictlyLongest) {
    struct Row {
        bool stageThree;
        int upLitAt;    // distance of a lit pixel above; 0: none
        int downLitAt;  // below
        Direction after;
    };
    for (bool stageThree : {true, false}) {
        int lookAhead = 0;
        ASSERT_TRUE(ClockWhere([&] {
            lookAhead = DrawLookAhead();
            // Both tie stages must stay idle, or they could turn the player and put more draws
            // before the coin.
            return Random(50) != 0 && Random(50) != 0 && (Random(2) == 0) == stageThree;
        }));
        const int l = lookAhead;
        // Take l as 20. A pixel at 21 leaves up a run of 20, level with down's capped 20, so left
        // stays. One at 20 cuts up to 19 and down wins. In the third row up has 20 against 19. The
        // last row repeats the second with the stage skipped.
        const Row rows[] = {
            {true, l + 1, 0, left},  // a pixel at lookAhead + 1 does not shorten the run
            {true, l, 0, down},      // up is one shorter: down is the longest
            {true, l + 1, l, up},
            {false, l, 0, left},
        };
        for (const Row& row : rows) {
            if (row.stageThree != stageThree) continue;
            SCOPED_TRACE(testing::Message() << "up " << row.upLitAt << " down " << row.downLitAt << " lookAhead " << l);
            ClearDevice();
            if (row.upLitAt) PutPixel(320, 240 - row.upLitAt, 15);
            if (row.downLitAt) PutPixel(320, 240 + row.downLitAt, 15);
            PutPixel(315, 240, 15);  // left and right runs: 4
            PutPixel(325, 240, 15);
            Place(1, 320, 240, left);
            SteerComputer(1);
            EXPECT_HEADING(1, row.after);
        }
    }
}

TEST_F(ComputerSteeringTest, EscapingALitNeighbourFollowsUpDownLeftRight) {
    // At this clock neither the ties nor the longest run act, so only the escape can change the
    // heading.
    ASSERT_TRUE(ClockWhere([] {
        DrawLookAhead();
        return Random(50) != 0 && Random(50) != 0 && Random(2) != 0;
    }));
    struct Row {
        Direction moving;
        std::string lit;  // neighbours lit: u, d, l, r
        int colour;
        int ghostMode;
        Direction after;
    };
    // The rows expect a search that starts at the heading and goes round up, down, left, right and
    // back to up until a neighbour is dark. Moving down with down and left lit gives right,
    // although up is free too; moving right with right and up lit wraps round to down. With all
    // four lit the heading stays. Ghost mode changes nothing: up with u and d lit gives left
    // either way.
    const Row rows[] = {
        {up, "u", 12, 0, down},     {up, "ud", 10, 0, left},     {up, "udl", 10, 0, right},
        {up, "udlr", 12, 0, up},    {right, "r", 4, 0, up},      {down, "dl", 15, 0, right},
        {left, "l", 13, 0, right},  {left, "lr", 12, 0, up},     {up, "ud", 10, 1, left},
        {right, "ru", 12, 0, down}, {down, "", 12, 0, down},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "moving " << row.moving.dx << "," << row.moving.dy << " lit " << row.lit
                                        << " ghost " << row.ghostMode);
        settings.ghostMode = static_cast<uint8_t>(row.ghostMode);
        ClearDevice();
        for (char n : row.lit) {
            const int x = 320 + (n == 'l' ? -1 : n == 'r' ? 1 : 0);
            const int y = 240 + (n == 'u' ? -1 : n == 'd' ? 1 : 0);
            PutPixel(x, y, row.colour);
        }
        Place(1, 320, 240, row.moving);
        SteerComputer(1);
        EXPECT_HEADING(1, row.after);
    }
}

TEST_F(ComputerSteeringTest, APairTieTurnsByACoinButNeverStraightBack) {
    // Runs up 3, down 7, left 5, right 5: only left and right tie.
    auto field = [] {
        ClearDevice();
        PutPixel(320, 236, 15);
        PutPixel(320, 248, 15);
        PutPixel(314, 240, 15);
        PutPixel(326, 240, 15);
    };
    // Coin 0 picks left and 1 picks right. Each is tried from up, where the turn is taken, and
    // from the opposite heading, where it would be straight back and is refused.
    for (int coin = 0; coin <= 1; ++coin) {
        ASSERT_TRUE(ClockWhere([&] {
            DrawLookAhead();
            if (Random(50) != 0 || Random(2) != coin) return false;
            Random(50);  // stage 2 finds no three equal runs
            // Down, with 7, is the longest run and would override the coin, so that stage has to
            // be skipped.
            return Random(2) != 0;
        }));
        SCOPED_TRACE(coin);
        field();
        Place(1, 320, 240, up);
        SteerComputer(1);
        EXPECT_HEADING(1, coin == 0 ? left : right);
        field();
        Place(1, 320, 240, coin == 0 ? right : left);
        SteerComputer(1);
        EXPECT_HEADING(1, coin == 0 ? right : left);
    }
}

// Coins 1 and 0 tell the orders apart. With up-right first the player turns right and then refuses
// left. With left-down first it would refuse down, then draw up, and end going up.
TEST_F(ComputerSteeringTest, PairTiesAreTriedInTheirOrder) {
    // Runs up 3, right 3, left 7, down 7: the pairs up-right, then left-down.
    ASSERT_TRUE(ClockWhere([] {
        DrawLookAhead();
        if (Random(50) != 0 || Random(2) != 1 || Random(2) != 0) return false;
        Random(50);
        return Random(2) != 0;
    }));
    PutPixel(320, 236, 15);
    PutPixel(324, 240, 15);
    PutPixel(312, 240, 15);
    PutPixel(320, 248, 15);
    Place(1, 320, 240, up);
    SteerComputer(1);
    // Right by the first coin; the second coin's left would be straight back.
    EXPECT_HEADING(1, right);
}

// Every clock of `hours` hours whose draws `wanted` picks for a field: from
// each start heading the player turns as the replayed draws say. Returns the
// fewest clocks that ran both tie stages in any field.
int SteerOnEveryClock(int hours, const std::vector<Runs>& fields, bool (*wanted)(const Decision&)) {
    std::vector<int> bothStages(fields.size());
    // Cannot be a real seed: the hour fills the second byte, so from 8 o'clock on a seed is far
    // above 1.
    uint32_t lastSeed = 1;
    for (int hour = 8; hour < 8 + hours; ++hour)
        for (int minute = 0; minute < 60; ++minute)
            for (int second = 0; second < 60; ++second)
                for (int hundredths = 0; hundredths < 100; ++hundredths) {
                    headless::SetTimeOfDay(hour, minute, second, hundredths);
                    Randomize();
                    // About five neighbouring hundredths share a tick and so a seed; each tick is
                    // tried once, some 65,500 an hour.
                    if (RandSeed() == lastSeed) continue;  // the same clock step
                    lastSeed = RandSeed();
                    for (size_t f = 0; f < fields.size(); ++f) {
                        const Runs& r = fields[f];
                        Randomize();
                        // The runs alone decide how many draws are made, so this one replay from
                        // up tells which stages run for all four starting headings.
                        const Decision draws = Replay(r, up);
                        if (!wanted(draws)) continue;
                        bothStages[f] += draws.pairTies && draws.tripleTies;
                        ClearDevice();
                        PutPixel(320, 240 - r.up - 1, 15);
                        PutPixel(320, 240 + r.down + 1, 15);
                        PutPixel(320 - r.left - 1, 240, 15);
                        PutPixel(320 + r.right + 1, 240, 15);
                        for (const Direction start : {up, down, left, right}) {
                            Randomize();
                            const Decision d = Replay(r, start);
                            players[1].x = 320;
                            players[1].y = 240;
                            players[1].dx = static_cast<int16_t>(start.dx);
                            players[1].dy = static_cast<int16_t>(start.dy);
                            SteerComputer(1);
                            if (!Same({players[1].dx, players[1].dy}, d.heading)) {
                                ADD_FAILURE() << "at " << hour << ":" << minute << ":" << second << "." << hundredths
                                              << ", runs " << r.up << " " << r.down << " " << r.left << " " << r.right
                                              << ", starting " << start.dx << "," << start.dy << ": heading "
                                              << players[1].dx << "," << players[1].dy << ", not " << d.heading.dx
                                              << "," << d.heading.dy;
                                // The first mismatch ends the sweep. This 0 is not a count, so a
                                // caller that judges the result checks HasFailure first.
                                return 0;
                            }
                        }
                    }
                }
    return *std::min_element(bothStages.begin(), bothStages.end());
}

TEST_F(ComputerSteeringTest, PairTiesAreTakenInTheOrderOfTheirTableOnEveryClock) {
    // Only pairs 1 and 2 tie, only 3 and 4, only 5 and 6, then all six.
    const std::vector<Runs> fields{{3, 3, 5, 5}, {3, 5, 5, 3}, {3, 5, 3, 5}, {4, 4, 4, 4}};
    SteerOnEveryClock(1, fields, [](const Decision& d) { return d.pairTies; });
}

// The number of coins before the triple stage varies: in 3 3 3 7 three pairs tie, so three coins
// are drawn ahead of it when the pair stage runs.
TEST_F(ComputerSteeringTest, TripleTiesDrawWhetherOrNotPairTiesRan) {
    // Each triple ties alone, with the fourth run the longest; then all four.
    const std::vector<Runs> fields{{3, 3, 3, 7}, {3, 3, 7, 3}, {7, 3, 3, 3}, {3, 7, 3, 3}, {4, 4, 4, 4}};
    // Four hours hold about 262,000 clocks, and both stages run at about one in 50 times 50, so
    // some 105 are expected for each field. The bound of 50 leaves room for chance.
    const int both = SteerOnEveryClock(4, fields, [](const Decision& d) { return d.pairTies && d.tripleTies; });
    if (!HasFailure()) {
        EXPECT_GT(both, 50);
    }
}

TEST_F(ComputerSteeringTest, WhenAllRunsTieTheLastTripleDecides) {
    // In an open field the look-ahead caps all four runs alike, so each triple ties and draws in
    // turn. These are the choices of the last one.
    const Direction lastTriple[] = {up, left, right};
    for (int last = 0; last < 3; ++last) {
        SCOPED_TRACE(last);
        ASSERT_TRUE(ClockWhere([&] {
            DrawLookAhead();
            if (Random(50) == 0 || Random(50) != 0) return false;
            Random(3);
            Random(3);
            const int third = Random(3);  // 0 would set down
            // The third triple sets down, so only the fourth draw can give the expected heading.
            // With last 0 that is a turn from down straight back to up.
            return third == 0 && Random(3) == last;
        }));
        Place(1, 320, 240, down);
        SteerComputer(1);
        EXPECT_HEADING(1, lastTriple[last]);
    }
}

}  // namespace
