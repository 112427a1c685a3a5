/*
 * Gives the game its time of day, in steps of the timer tick, and its delays, both on top of the
 * driver's clocks. Delay leaves two marks behind: when it ended, for the next Delay(0), and that
 * it ran, which TakeDelayedSinceKeyPressed reports once and clears.
 */
#include "platform/clock.hpp"

#include "platform/driver.hpp"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
int64_t lastDelayEnd = 0;
bool delayedSinceKeyPressed = false;

}  // namespace

int64_t TickStartNs(int64_t t) {
    // Whole ticks since midnight, then back to nanoseconds: the clock moves in tick steps.
    const __int128 ticks = static_cast<__int128>(t) * kPitHz / (kTickDivisor * kNsPerSecond);
    return static_cast<int64_t>(ticks * kTickDivisor * kNsPerSecond / kPitHz);
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    const int64_t t = TickStartNs(driver::TimeOfDayNs());
    const int64_t centis = t / (kNsPerSecond / 100);
    hundredths = static_cast<uint16_t>(centis % 100);
    const int64_t secs = centis / 100;
    second = static_cast<uint16_t>(secs % 60);
    minute = static_cast<uint16_t>(secs / 60 % 60);
    hour = static_cast<uint16_t>(secs / 3600 % 24);
}

void Delay(unsigned ms) {
    // Delay(0) stands for the millisecond that a tick cost on the old PC.
    const int64_t deadline = ms == 0 ? lastDelayEnd + kNsPerMs : driver::MonotonicNs() + ms * kNsPerMs;
    // Delay(0) counts from the end of the last delay: if that was at 5.0 ms, a call at 5.4 waits
    // until 6.0, and a call at 7.0 only polls, so the driver gets its turn either way.
    if (driver::MonotonicNs() < deadline) driver::WaitUntil(deadline);
    else driver::Poll();
    lastDelayEnd = driver::MonotonicNs();
    delayedSinceKeyPressed = true;
}

bool TakeDelayedSinceKeyPressed() {
    const bool delayed = delayedSinceKeyPressed;
    delayedSinceKeyPressed = false;
    return delayed;
}

void ResetClock() {
    lastDelayEnd = 0;
    delayedSinceKeyPressed = false;
}
