/*
 * Plays computer-only rounds without a display and times just their ticks. StartComputerMatch must
 * come first, since it resets the state and opens the surface that the rounds run on; PlayRound
 * can then be called repeatedly, adding to the caller's total.
 */
#include "bench/computer_match.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_dir.hpp"
#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "tests/game_reset.hpp"
#include "engine/round_setup.hpp"
#include "engine/tick.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/headless/headless.hpp"

namespace {

// A head still moving in the field: not out, not pinned.
bool AnyInPlay() {
    // Players are numbered from 1; a head with x or y at 1 counts as stopped.
    for (int i = 1; i <= 4; ++i)
        if (players[i].isOut == 0 && players[i].x != 1 && players[i].y != 1) return true;
    return false;
}

}  // namespace

void StartComputerMatch() {
    EnterGameDir();
    headless::Reset();
    ResetGameState();
    InitGraph(0, 0, "");
    if (GraphResult() != grOk) {
        std::fputs("InitGraph failed\n", stderr);
        std::exit(1);
    }
    settings.playerCount = 4;
    settings.level = 4;
    settings.gameSpeed = 1;
    settings.winsToEnd = 50;
    settings.soundOn = 'N';
    settings.ghostMode = 0;
    for (int i = 1; i <= 4; ++i) players[i].isComputer = 1;
}

int PlayRound(int64_t& tickNs) {
    // Nobody reaches the wins to end, so no final score waits for a key.
    for (int i = 1; i <= 4; ++i) players[i].wins = 0;
    SetUpRound();
    int ticks = 0;
    const auto begin = std::chrono::steady_clock::now();
    // The check follows the tick, so a round counts at least one tick.
    do {
        RunTick();
        ++ticks;
    } while (AnyInPlay());
    tickNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - begin).count();
    return ticks;
}
