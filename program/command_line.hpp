// The program's options. The game itself takes none: --help and --version
// answer and end the program before any window opens, and anything else is
// refused.
#pragma once

// Returns when the game is to start; otherwise ends the program: 0 after
// --help or --version, 2 after one line on standard error.
void ReadCommandLine(int argc, char** argv);
