// The main procedure: start-up, the match loop and the program end.
#pragma once

// Opens graphics (or explains why it cannot and ends with exit code 1),
// gives the settings their start values and runs match after match until
// ESC on the settings screen; then the exit report and exit code 0.
[[noreturn]] void RunMatchLoop();
