// vusk-replay's command line: what to play and how.
#pragma once
#include <string>

struct ReplayCommand {
    std::string file;
    std::string video;  // "" for none
    bool fast = false;
    double fromSeconds = 0;
    double seconds = -1;  // to the end
};

// The exit codes besides the verdict's 0 and 1.
inline constexpr int kUsageExit = 2;

// Reads the arguments. --help and --version are answered on standard output
// and the program ends with 0; a wrong argument is one line on standard
// error and the program ends with kUsageExit.
ReplayCommand ReadCommandLine(int argc, char** argv);
