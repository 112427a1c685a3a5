// The program's stop: Halt, the runtime-error report and the break.
#pragma once
#include "platform/pc/run_error.hpp"

[[noreturn]] void Halt(int code);
// Writes "Runtime error NNN at SSSS:OOOO." and stops with exit code NNN.
[[noreturn]] void RunError(int code, CallSite site);
