// The DOS clock and the run-time's Delay.
#pragma once
#include <cstdint>

namespace device {
// The game's GetTime, Delay and RunningTimeNs (calls.hpp) when no tap
// takes them.
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void Delay(unsigned ms);
int64_t RunningTimeNs();
}  // namespace device

// The timer tick: 65536 / 1193182 s.
inline constexpr int64_t kPitHz = 1193182;
inline constexpr int64_t kTickDivisor = 65536;
// Whole timer ticks in t nanoseconds, and the first nanosecond of tick k
// (exact: no rounding drift over a day).
int64_t TicksIn(int64_t ns);
int64_t TickBeginsNs(int64_t tick);
// Start of the timer tick that holds the time of day t (ns since midnight).
int64_t TickStartNs(int64_t timeOfDayNs);
void ResetClock();
