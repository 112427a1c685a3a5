// Clocks, the waits and the timer tick before audio counts it. On the page
// a wait hands it back to the browser (Asyncify), so keys, frames and audio
// go on while the game waits; in a worker a wait blocks until its time or
// the page's news (web_worker.cpp).
#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/pc/clock.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/timer.hpp"
#include "platform/web/web_host.hpp"

namespace {

constexpr double kTickNs = 1e9 * kTickDivisor / kPitHz;
// Browser timers end a millisecond or so late, and a turn given to the
// browser may come back later still (it paints in between): a precise wait
// sleeps until this much before its end and waits out the rest here.
constexpr int64_t kFinalStretchNs = 1'500'000;
// A blocking wait ends late, by some 150 us in Chromium's workers: an exact
// one wakes this much before its end, plus how late the last ones were, and
// waits out the rest here.
constexpr int64_t kBlockMarginNs = 100'000;
// A save in a worker needs the worker's own turns: its waits are given
// in slices this long meanwhile, looking at the page's news between them.
constexpr double kSaveSliceMs = 4.0;
int64_t blockLateNs = 100'000;

enum class Ticks { Off, Clock, Audio };
// A loop that only polls still lets the browser in this often.
constexpr int64_t kLongestRunNs = 100 * web::kMs;
int64_t lastTurn = 0;

Ticks ticks = Ticks::Off;
int64_t ticksFrom = 0;
int64_t ticksDone = 0;

bool InputWaiting() { return !KeyBufferEmpty() || BreakRaised(); }

}  // namespace

// Sleeps the given milliseconds, or until a key when wake is set (the key
// handler calls Module.vuskWake).
EM_ASYNC_JS(void, web_sleep, (double ms, int wake), {
    await new Promise(resolve => {
        const done = () => {
            clearTimeout(timer);
            if (Module.vuskWake === done) Module.vuskWake = null;
            resolve();
        };
        const timer = setTimeout(done, ms);
        if (wake) Module.vuskWake = done;
    });
});

// One turn of the browser's task loop, without the delay of a timer.
EM_ASYNC_JS(void, web_yield, (), {
    await new Promise(resolve => {
        const channel = Module.vuskYield || (Module.vuskYield = new MessageChannel());
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});

EM_JS(double, web_time_of_day_ms, (), {
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 + now.getMilliseconds();
});

namespace web {

void RunClockTicks() {
    if (ticks != Ticks::Clock) return;
    const int64_t due = static_cast<int64_t>((host::MonotonicNs() - ticksFrom) / kTickNs);
    // After a stall (a tab in the background) the lost ticks stay lost.
    if (due - ticksDone > 2) ticksDone = due - 1;
    while (ticksDone < due) {
        ++ticksDone;
        FireTimerTick();
    }
}

int64_t NextClockTickNs() {
    if (ticks != Ticks::Clock) return INT64_MAX;
    return ticksFrom + std::llround((ticksDone + 1) * kTickNs);
}

void YieldIfLongRun() {
    if (Blocking()) return;
    const int64_t now = host::MonotonicNs();
    if (now - lastTurn < kLongestRunNs) return;
    lastTurn = now;
    web_yield();
}

void HandTicksToAudio() {
    if (ticks == Ticks::Clock) ticks = Ticks::Audio;
}
bool TicksRunning() { return ticks != Ticks::Off; }

namespace {

// One blocking wait towards end; exact waits are waited out to the
// nanosecond.
void BlockTowards(int64_t end, bool exact) {
    const int64_t now = host::MonotonicNs();
    const int64_t wake = exact ? end - blockLateNs - kBlockMarginNs : end;
    if (wake - now > 20'000) {
        if (web::Block((wake - now) / 1e6) && exact) {
            const int64_t late = host::MonotonicNs() - wake;
            blockLateNs = std::clamp<int64_t>((blockLateNs * 7 + late) / 8, 0, 1'000'000);
        }
        return;
    }
    if (!exact) return;
    while (host::MonotonicNs() < end) {
    }
}

}  // namespace

void SleepUntil(int64_t deadline, bool wakeOnInput) {
    // Every wait gives the browser a turn at least, for keys and frames,
    // however short it is (Delay(0) at the fastest speed).
    bool hadTurn = false;
    for (;;) {
        TakePageNews(true);
        RunClockTicks();
        ScheduleFrame(true);
        const int64_t now = host::MonotonicNs();
        if (hadTurn) lastTurn = now;
        if (now >= deadline || (wakeOnInput && InputWaiting())) return;
        const int64_t end = std::min(deadline, NextClockTickNs());
        if (Blocking()) {
            BlockTowards(end, !wakeOnInput && end == deadline);
            continue;
        }
        const int64_t left = end - now;
        if (wakeOnInput) {
            // No need to be exact: an idle poll or a tick a little late is as the PC's.
            const double ms = std::ceil(left / 1e6);
            if (InWorker()) web_sleep(std::min(ms, kSaveSliceMs), 0);
            else web_sleep(ms, 1);
            hadTurn = true;
            continue;
        }
        const int64_t sleep = std::min(left, deadline - now - kFinalStretchNs);
        if (sleep >= web::kMs) {
            web_sleep(std::min(std::floor(sleep / 1e6), InWorker() ? kSaveSliceMs : 1e9), 0);
            hadTurn = true;
        } else if (sleep > 0 || !hadTurn) {
            web_yield();
            hadTurn = true;
        } else {
            while (host::MonotonicNs() < deadline) {
            }
        }
    }
}

}  // namespace web

namespace host {

int64_t MonotonicNs() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }
// What the browser gives (performance.now): whether it goes on while the
// machine sleeps is the browser's.
int64_t ElapsedNs() { return MonotonicNs(); }

int64_t TimeOfDayNs() { return static_cast<int64_t>(web_time_of_day_ms()) * web::kMs; }

void WaitUntil(int64_t deadline) { web::SleepUntil(deadline, false); }

void StartTimerTicks() {
    if (ticks != Ticks::Off) return;
    ticks = web::AudioRunning() ? Ticks::Audio : Ticks::Clock;
    ticksFrom = MonotonicNs();
    ticksDone = 0;
}

}  // namespace host
