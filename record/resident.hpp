// How the recorder and the player hook into the PC, as a resident program
// would, one of them at a time: the tap on the counted calls, the exit
// procedure and a handler on the timer chip's vector 08h, taken out again
// all at once.
#pragma once
#include "platform/pc/calls.hpp"
#include "platform/pc/stop.hpp"
#include "platform/pc/timer.hpp"

namespace resident {

void HookIn(const Tap& tap, ExitProcedure atStop, InterruptHandler onTick);
void HookOut();
// From the handler on 08h: the tick as the handler before it runs it (the
// BIOS's, which raises 1Ch).
void PassTickOn();

}  // namespace resident
