#include "engine/computer_steering.hpp"

#include <cstdint>

#include "state/game_state.hpp"
#include "engine/human_steering.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/random.hpp"

namespace {

// Black pixels from the head in one direction, capped at lookAhead.
int16_t Scan(PlayerRecord& p, int16_t stepX, int16_t stepY, int16_t lookAhead) {
    // Walked in locals and stored once: nothing reads the probe meanwhile.
    // A run is at most lookAhead (below 25) steps from a head on the
    // screen, so the locals need not wrap as the records' 16 bits would.
    int x = p.x, y = p.y, run = -1, pixel = 0;
    do {
        x += stepX;
        y += stepY;
        ++run;
        pixel = GetPixel(x, y);
    } while (pixel == 0 && run != lookAhead);
    p.probeX = static_cast<int16_t>(x);
    p.probeY = static_cast<int16_t>(y);
    lastPixel = static_cast<int16_t>(pixel);
    return static_cast<int16_t>(run);
}

void Set(PlayerRecord& p, int16_t dx, int16_t dy) {
    p.dx = dx;
    p.dy = dy;
}

bool Moving(const PlayerRecord& p, int16_t dx, int16_t dy) { return p.dx == dx && p.dy == dy; }

}  // namespace

void SteerComputer(int player) {
    PlayerRecord& p = players[player];

    // Re-seeded every call: calls within one clock step draw alike.
    Randomize();
    auto lookAhead = static_cast<int16_t>(Random(25));
    if (lookAhead >= 0 && lookAhead <= 14) lookAhead = 20;

    const int16_t runUp = Scan(p, 0, -1, lookAhead);
    const int16_t runDown = Scan(p, 0, 1, lookAhead);
    const int16_t runLeft = Scan(p, -1, 0, lookAhead);
    const int16_t runRight = Scan(p, 1, 0, lookAhead);

    int16_t choice = 0;

    // Pair ties, rarely: a coin between the two, never straight back.
    if (Random(50) == 0) {
        struct Pair {
            int16_t runA, runB;
            int16_t ax, ay, bx, by;
        };
        const Pair pairs[] = {
            {runUp, runDown, 0, -1, 0, 1},   {runLeft, runRight, -1, 0, 1, 0},
            {runUp, runRight, 0, -1, 1, 0},  {runLeft, runDown, -1, 0, 0, 1},
            {runUp, runLeft, 0, -1, -1, 0},  {runDown, runRight, 0, 1, 1, 0},
        };
        for (const Pair& pair : pairs) {
            if (pair.runA != pair.runB) continue;
            choice = static_cast<int16_t>(Random(2));
            if (choice == 0) TurnTo(p, pair.ax, pair.ay);
            else TurnTo(p, pair.bx, pair.by);
        }
    }

    // Triple ties, rarely: one of three, straight back included.
    if (Random(50) == 0) {
        struct Triple {
            int16_t runA, runB, runC;
            int16_t dir[3][2];
        };
        const Triple triples[] = {
            {runUp, runDown, runLeft, {{0, -1}, {0, 1}, {-1, 0}}},
            {runUp, runDown, runRight, {{0, -1}, {0, 1}, {1, 0}}},
            {runDown, runLeft, runRight, {{0, 1}, {-1, 0}, {1, 0}}},
            {runUp, runLeft, runRight, {{0, -1}, {-1, 0}, {1, 0}}},
        };
        for (const Triple& t : triples) {
            if (t.runA != t.runB || t.runB != t.runC) continue;
            choice = static_cast<int16_t>(Random(3));
            Set(p, t.dir[choice][0], t.dir[choice][1]);
        }
    }

    // The longest free run, every other time; a shared longest changes nothing.
    if (Random(2) == 0) {
        if (runUp > runDown && runUp > runLeft && runUp > runRight) Set(p, 0, -1);
        else if (runDown > runUp && runDown > runLeft && runDown > runRight) Set(p, 0, 1);
        else if (runLeft > runUp && runLeft > runDown && runLeft > runRight) Set(p, -1, 0);
        else if (runRight > runUp && runRight > runDown && runRight > runLeft) Set(p, 1, 0);
    }

    // Escape from a lit neighbour along up, down, left, right; three passes
    // reach every direction.
    for (int pass = 0; pass < 3; ++pass) {
        if (Moving(p, 0, -1) && runUp == 0) Set(p, 0, 1);
        if (Moving(p, 0, 1) && runDown == 0) Set(p, -1, 0);
        if (Moving(p, -1, 0) && runLeft == 0) Set(p, 1, 0);
        if (Moving(p, 1, 0) && runRight == 0) Set(p, 0, -1);
    }
}
