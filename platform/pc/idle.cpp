#include "platform/pc/idle.hpp"

#include <algorithm>

#include "platform/host/host.hpp"
#include "platform/pc/clock.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/timer.hpp"

namespace idle {

namespace {

// The longest a timer tick takes to come: 65536 / 1193182 s, rounded up.
constexpr int64_t kTickPeriodNs = (kTickDivisor * 1'000'000'000 + kPitHz - 1) / kPitHz;

bool emptyBefore = false;
bool waited = false;
bool clockRead = false;
// What the screen showed at the poll before.
uint64_t pictureBefore = 0;
uint64_t textBefore = 0;

bool ShownUnchanged() { return ScreenVersion() == pictureBefore && TextScreenVersion() == textBefore; }

int64_t BoundedByTheTick(int64_t deadline) {
    if (GetIntVec(kTimerVector) == &DefaultTimerHandler) return deadline;
    return std::min(deadline, host::MonotonicNs() + kTickPeriodNs);
}

// The end of a loop's poll's sleep: kNoDeadline when only input can end it.
int64_t PollDeadline() {
    return BoundedByTheTick(clockRead ? host::MonotonicNs() + kClockLoopNs : host::kNoDeadline);
}

}  // namespace

void Waited() { waited = true; }
void ClockRead() { clockRead = true; }

void PollEmpty() {
    if (emptyBefore && !waited && ShownUnchanged()) host::WaitForInput(PollDeadline());
    else host::Poll();
}

void Polled(bool pressed) {
    waited = clockRead = false;
    emptyBefore = !pressed;
    pictureBefore = ScreenVersion();
    textBefore = TextScreenVersion();
}

void AwaitKey() { host::WaitForInput(BoundedByTheTick(host::kNoDeadline)); }

void Reset() {
    emptyBefore = waited = clockRead = false;
    pictureBefore = textBefore = 0;
}

}  // namespace idle
