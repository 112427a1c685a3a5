// The program's stop: Halt, the runtime-error report and the break.
#pragma once
#include <cstdint>

// Names a failing call in a runtime-error report as SSSS:OOOO.
struct CallSite {
    uint16_t segment;
    uint16_t offset;
};

[[noreturn]] void Halt(int code);
// Writes "Runtime error NNN at SSSS:OOOO." and stops with exit code NNN.
[[noreturn]] void RunError(int code, CallSite site);
