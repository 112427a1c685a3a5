#include "platform/pc/stop.hpp"

#include <cstdio>

#include "platform/pc/console.hpp"
#include "platform/host/host.hpp"
#include "record/replay.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"

void Halt(int code) {
    if (replay::on) [[unlikely]] code = replay::Stopping(code);
    // Nothing of ours may run or sound once the program is gone.
    RestoreTimerVector();
    NoSound();
    host::Shutdown();
    host::Exit(code);
}

void RunError(int code, CallSite site) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", code & 0xFFFF, site.segment, site.offset);
    WriteConsole(line);
    if (replay::on) [[unlikely]] replay::RunErrorCame(code);
    Halt(code);
}
