// The program's stop: Halt, the runtime-error report and the break.
#pragma once
#include <string>
#include <string_view>

#include "platform/pc/run_error.hpp"

[[noreturn]] void Halt(int code);
// Writes "Runtime error NNN at SSSS:OOOO." and stops with exit code NNN.
[[noreturn]] void RunError(int code, CallSite site);

// The run time's exit procedure: called once at the next stop (Halt, a
// runtime error, the break), before anything is put back, with the exit
// code and whether a runtime error made it; gives the code to end with.
// nullptr for none. The game has none; a recorder or player sets one.
using ExitProcedure = int (*)(int code, bool runError);
void SetExitProcedure(ExitProcedure procedure);

// Why the program is about to stop, in English for whoever started it: the
// console keeps its own words, and this goes to standard error at once as
// "vusk: WHY", one line, kept for the stop's message box. Devices say it;
// answers given from a replay do not.
void TellStopCause(std::string_view why);
// The last cause told, or "".
std::string StopCause();
