#include "program/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VUSK_VERSION
#define VUSK_VERSION "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "usage: vusk [--help] [--version]\n"
    "VUSK, a light-cycle game for two to four players on one keyboard.\n"
    "Every match starts on the settings screen; its keys are listed there.\n"
    "\n"
    "  -h, --help     show this and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  VUSK_RECORD=FILE  record the match as a replay into FILE (see vusk-replay)\n"
    "  VUSK_NO_DIALOG=1  no message box when an error stops the game\n"
    "\n"
    "Exit codes: 0 quit from the settings screen; 1 the graphics could not be\n"
    "started; 2, 5, 100, 101, 203 a runtime error (one line on standard error\n"
    "says why); 255 Ctrl-Break, the close button or a signal.\n"
    "See vusk(6).\n";

}  // namespace

void ReadCommandLine(int argc, char** argv) {
    if (argc < 2) return;
    const char* option = argv[1];
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        std::fputs(kHelp, stdout);
    } else if (std::strcmp(option, "--version") == 0) {
        std::puts("vusk " VUSK_VERSION);
    } else {
        const bool isOption = option[0] == '-';
        std::fprintf(stderr, "vusk: %s '%s' (try 'vusk --help')\n", isOption ? "unknown option" : "unexpected argument",
                     option);
        std::exit(2);
    }
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}
