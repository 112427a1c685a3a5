#include "program/command_line.hpp"
#include "program/match_loop.hpp"
#include "program/play_directory.hpp"
#include "record/recorder.hpp"

#ifndef __EMSCRIPTEN__
#include "net/hosting.hpp"
#include "net/joining.hpp"
#endif

int main(int argc, char** argv) {
    const Command command = ReadCommandLine(argc, argv);
    recorder::Follower follower = nullptr;
#ifndef __EMSCRIPTEN__
    // A page has no command line, and a browser no UDP: network matches are the window's.
    if (command.mode == Command::kJoin) {
        // The host's tape answers every file call: this machine's own files
        // are neither read nor written, the driver file aside.
        joining::Join(command.join);
        joining::StartPlaying(JoinedGameFiles());
        RunMatchLoop();
    }
    if (command.mode == Command::kHost) {
        hosting::Open(command.port);
        follower = &hosting::Follow;
    }
#endif
    // Before the play directory: a relative VUSK_RECORD names a file where the player started us.
    recorder::StartIfAsked(follower);
    EnterPlayDirectory();
    RunMatchLoop();
}
