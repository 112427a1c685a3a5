// The recorder: a tap on the counted calls (calls.hpp) that lets each one
// run its device and writes its answer to a tape, as the match goes, with
// the time and the timer ticks between the calls (docs/replay-format.md).
#pragma once
#include <string>

namespace recorder {

// Starts recording into the file that VUSK_RECORD names, when it is set.
void StartIfAsked();
// False, with one line on standard error, when the file cannot be made.
bool Start(const std::string& path);
// Writes what is waiting and closes the file (tests; the stop does it too).
void Stop();
bool Recording();

}  // namespace recorder
