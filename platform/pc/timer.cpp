#include "platform/pc/timer.hpp"

#include <atomic>
#include <mutex>

#include "platform/host/host.hpp"
#include "record/replay.hpp"

namespace {
std::atomic<InterruptHandler> vector1C{&DefaultTimerHandler};
// Held while a handler runs, so that SetIntVec can wait for it to finish.
std::mutex running;
}  // namespace

void DefaultTimerHandler() {}

InterruptHandler GetIntVec(int vector) {
    return vector == kTimerVector ? vector1C.load() : &DefaultTimerHandler;
}

void SetIntVec(int vector, InterruptHandler handler) {
    if (vector != kTimerVector) return;
    {
        std::lock_guard lock(running);
        vector1C.store(handler ? handler : &DefaultTimerHandler);
    }
    if (handler && handler != &DefaultTimerHandler) host::StartTimerTicks();
}

void FireTimerTick() {
    if (replay::ticks.load(std::memory_order_relaxed)) [[unlikely]]
        if (!replay::TickCame()) return;
    std::lock_guard lock(running);
    vector1C.load()();
}

void RestoreTimerVector() { SetIntVec(kTimerVector, &DefaultTimerHandler); }
