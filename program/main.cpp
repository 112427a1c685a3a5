#include "program/command_line.hpp"
#include "program/match_loop.hpp"
#include "program/play_directory.hpp"
#include "record/recorder.hpp"

int main(int argc, char** argv) {
    ReadCommandLine(argc, argv);
    // Before the play directory: a relative VUSK_RECORD names a file where the player started us.
    recorder::StartIfAsked();
    EnterPlayDirectory();
    RunMatchLoop();
}
