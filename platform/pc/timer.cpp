/*
 * Keeps two handler slots that run as a chain: FireTimerTick calls the one on 08h, which at start
 * calls the one on 1Ch. A tick holds the same mutex that SetIntVec takes to swap a handler. That
 * mutex is not recursive, so a handler must not set either vector itself.
 */
#include "platform/pc/timer.hpp"

#include <atomic>
#include <mutex>

#include "platform/host/host.hpp"

namespace {

// The BIOS's handler on 08h: the user tick.
void BiosTimerTick();

std::atomic<InterruptHandler> vector08{&BiosTimerTick};
std::atomic<InterruptHandler> vector1C{&DefaultTimerHandler};
// Held while a tick runs, so that SetIntVec can wait for it to finish.
std::mutex running;

void BiosTimerTick() { vector1C.load()(); }

}  // namespace

void DefaultTimerHandler() {}

InterruptHandler GetIntVec(int vector) {
    switch (vector) {
        case kTimerVector: return vector1C.load();
        case kIrq0Vector: return vector08.load();
        default: return &DefaultTimerHandler;
    }
}

void SetIntVec(int vector, InterruptHandler handler) {
    if (vector == kIrq0Vector) {
        std::lock_guard lock(running);
        // Null puts the start-up handler back, so the slot can be called without a check.
        vector08.store(handler ? handler : &BiosTimerTick);
        return;
    }
    if (vector != kTimerVector) return;
    {
        std::lock_guard lock(running);
        vector1C.store(handler ? handler : &DefaultTimerHandler);
    }
    // Only a real handler on 1Ch starts the ticks; restoring the default does not.
    if (handler && handler != &DefaultTimerHandler) host::StartTimerTicks();
}

void FireTimerTick() {
    std::lock_guard lock(running);
    vector08.load()();
}

void RestoreTimerVector() { SetIntVec(kTimerVector, &DefaultTimerHandler); }
