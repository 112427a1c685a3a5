/*
 * Ends the program: a run-time error writes its line while the console still works, then leaves
 * through Halt.
 */
#include "platform/stop.hpp"

#include <cstdio>

#include "platform/console.hpp"
#include "platform/driver.hpp"
#include "platform/replay.hpp"
#include "platform/speaker.hpp"
#include "platform/timer.hpp"

void Halt(int code) {
    if (replay::on) [[unlikely]] code = replay::Stopping(code);
    // Nothing of ours may run or sound once the program is gone.
    RestoreTimerVector();
    NoSound();
    driver::Shutdown();
    driver::Exit(code);
}

void RunError(int code, CallSite site) {
    char line[64];
    // Only the low 16 bits are printed, so -1 shows as 65535 and 5 as 005; Halt gets the code
    // unmasked.
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", code & 0xFFFF, site.segment, site.offset);
    WriteConsole(line);
    if (replay::on) [[unlikely]] replay::RunErrorCame(code);
    Halt(code);
}
