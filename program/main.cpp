#include "program/match_loop.hpp"
#include "program/play_directory.hpp"
#include "record/recorder.hpp"

int main() {
    // Before the play directory: a relative VUSK_RECORD names a file where the player started us.
    recorder::StartIfAsked();
    EnterPlayDirectory();
    RunMatchLoop();
}
