#include "platform/pc/stop.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "platform/host/host.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"

namespace {

ExitProcedure exitProcedure = nullptr;
std::string cause;

[[noreturn]] void Stop(int code, bool runError) {
    // Taken before it runs, so that a procedure that stops again ends it.
    if (const ExitProcedure procedure = std::exchange(exitProcedure, nullptr)) [[unlikely]]
        code = procedure(code, runError);
    // Nothing of ours may run or sound once the program is gone.
    RestoreTimerVector();
    NoSound();
    host::Shutdown();
    host::Exit(code);
}

}  // namespace

void SetExitProcedure(ExitProcedure procedure) { exitProcedure = procedure; }

void Halt(int code) { Stop(code, false); }

void RunError(int code, CallSite site) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", code & 0xFFFF, site.segment, site.offset);
    WriteStopLine(line);
    Stop(code, true);
}

void TellStopCause(std::string_view why) {
    cause = why;
    const std::string line = "vusk: " + cause + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

std::string StopCause() { return cause; }
