// The program's options: --help and --version answer and end the program
// before any window opens; --host, --join and --watch make the match a
// network one; anything else is refused.
#pragma once
#include <cstdint>

#include "net/joining.hpp"

struct Command {
    enum Mode { kAlone, kHost, kJoin } mode = kAlone;
    uint16_t port = 0;  // --host's
    joining::Options join;
};

// Returns what to start; otherwise ends the program: 0 after --help or
// --version, 2 after one line on standard error.
Command ReadCommandLine(int argc, char** argv);
