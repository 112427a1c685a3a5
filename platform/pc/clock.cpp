#include "platform/pc/clock.hpp"

#include "platform/host/host.hpp"
#include "platform/pc/idle.hpp"

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
int64_t lastDelayEnd = 0;
// The running time goes on while the machine is suspended.
int64_t programStartNs = host::ElapsedNs();

}  // namespace

int64_t TicksIn(int64_t ns) {
    // Split into seconds so that no product leaves 64 bits.
    const int64_t whole = ns / kNsPerSecond * kPitHz;
    const int64_t part = ns % kNsPerSecond * kPitHz / kNsPerSecond;
    return (whole + part) / kTickDivisor;
}

int64_t TickBeginsNs(int64_t tick) {
    const int64_t pit = tick * kTickDivisor;  // PIT counts since midnight
    const int64_t rest = pit % kPitHz * kNsPerSecond;
    return pit / kPitHz * kNsPerSecond + (rest + kPitHz - 1) / kPitHz;
}

int64_t TickStartNs(int64_t t) {
    // The clock moves in tick steps.
    return TickBeginsNs(TicksIn(t));
}

void device::GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    // The clock moves in tick steps: within the tick of the last call the
    // answer is the same, and its arithmetic is skipped.
    idle::ClockRead();
    static int64_t tickFrom = 1, tickTo = 0;
    static uint16_t h = 0, m = 0, s = 0, c = 0;
    const int64_t now = host::TimeOfDayNs();
    if (now < tickFrom || now >= tickTo) {
        const int64_t tick = TicksIn(now);
        tickFrom = TickBeginsNs(tick);
        tickTo = TickBeginsNs(tick + 1);
        const int64_t centis = tickFrom / (kNsPerSecond / 100);
        c = static_cast<uint16_t>(centis % 100);
        const int64_t secs = centis / 100;
        s = static_cast<uint16_t>(secs % 60);
        m = static_cast<uint16_t>(secs / 60 % 60);
        h = static_cast<uint16_t>(secs / 3600 % 24);
    }
    hour = h;
    minute = m;
    second = s;
    hundredths = c;
}

void device::Delay(unsigned ms) {
    // Delay(0) stands for the millisecond that a tick cost on the old PC.
    const int64_t deadline = ms == 0 ? lastDelayEnd + kNsPerMs : host::MonotonicNs() + ms * kNsPerMs;
    if (host::MonotonicNs() < deadline) host::WaitUntil(deadline);
    else host::Poll();
    lastDelayEnd = host::MonotonicNs();
    idle::Waited();
}

int64_t device::RunningTimeNs() {
    idle::ClockRead();
    return host::ElapsedNs() - programStartNs;
}

void ResetClock() {
    programStartNs = host::ElapsedNs();
    lastDelayEnd = 0;
}
