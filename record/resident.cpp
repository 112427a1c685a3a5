#include "record/resident.hpp"

namespace resident {

namespace {
// The handler that was on 08h before ours.
InterruptHandler before = nullptr;
}  // namespace

void HookIn(const Tap& tap, ExitProcedure atStop, InterruptHandler onTick) {
    before = GetIntVec(kIrq0Vector);
    SetIntVec(kIrq0Vector, onTick);
    SetExitProcedure(atStop);
    SetTap(&tap);
}

void HookOut() {
    SetTap(nullptr);
    SetExitProcedure(nullptr);
    // SetIntVec waits for a running tick, so none calls PassTickOn after it.
    if (before) SetIntVec(kIrq0Vector, before);
    before = nullptr;
}

void PassTickOn() { before(); }

}  // namespace resident
