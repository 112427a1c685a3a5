// Clocks and the exact wait.
#include <cerrno>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

#include "platform/host/host.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kDay = 86'400 * kSecond;
// The last stretch of a wait is slept without the event loop, whose
// timeouts are whole milliseconds.
constexpr int64_t kFinalStretchNs = 2 * sdl::kMs;
// The very end is yielded away rather than slept, for sub-millisecond waits
// that land on time.
constexpr int64_t kYieldNs = 30'000;

// Short sleeps end within microseconds of their time, not the default 50.
const bool kTightTimerSlack = [] {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    return true;
}();

timespec ToTimespec(int64_t ns) { return {static_cast<time_t>(ns / kSecond), static_cast<long>(ns % kSecond)}; }

}  // namespace

namespace sdl {

void SleepUntil(int64_t deadline, bool precise) {
    const int64_t wake = precise ? deadline - kYieldNs : deadline;
    if (host::MonotonicNs() < wake) {
        const timespec at = ToTimespec(wake);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    while (precise && host::MonotonicNs() < deadline) sched_yield();
}

}  // namespace sdl

namespace host {

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * kSecond + now.tv_nsec;
}

int64_t ElapsedNs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * kSecond + now.tv_nsec;
}

int64_t TimeOfDayNs() {
    // Read afresh every time, so a clock that is set or stopped is followed.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    const int64_t seconds = (local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec;
    return std::min(seconds * kSecond + now.tv_nsec, kDay - 1);  // a leap second stays in the day
}

void WaitUntil(int64_t deadline) {
    if (sdl::WaitsOnX()) {
        // One sleep on the X connection to the nanosecond, woken only by
        // events and due presents: events come in as they arrive, with no
        // look at SDL in between.
        while (MonotonicNs() < deadline) sdl::WaitEvents(deadline, true);
        return;
    }
    sdl::HandleEvents();
    sdl::PresentIfDue();
    while (deadline - MonotonicNs() > kFinalStretchNs) sdl::WaitEvents(deadline - kFinalStretchNs, true);
    sdl::SleepUntil(deadline, true);
}

}  // namespace host
