// The idle rule: when the PC's waits for input may sleep, what wakes them
// and what bounds them. The game waits for input in two ways: ReadKey
// blocks, and loops poll KeyPressed again and again (the settings page).
// A loop of polls with nothing else to do would burn a core unless its
// polls sleep; a loop with work between its polls (a tick) must never be
// slowed by them.
//
// - ReadKey sleeps until a key comes.
// - An empty KeyPressed sleeps only when the poll before it was empty too
//   and nothing came between: no Delay, no ReadKey, no change to what the
//   screen shows (the picture, or the text screen). A tick calls Delay
//   every time, so it never sleeps, its first included.
// - Every sleep ends at the first input: a key, a break, a window event,
//   a signal. It is bounded, besides, by whatever else could change what
//   the program waits for:
//     one timer tick, while a handler is on vector 1Ch: the handler may
//     change anything, a key in the buffer included;
//     8 ms for a poll, when the loop read the clock (GetTime,
//     RunningTimeNs) since its last poll: it may be waiting for a time;
//     nothing else: only input can change what the program sees.
// A host whose waits cannot wake for every input looks again in slices of
// its own (host::WaitForInput).
#pragma once
#include <cstdint>

namespace idle {

inline constexpr int64_t kClockLoopNs = 8'000'000;

// What the devices tell the rule.
// Delay or ReadKey was called: the polls before and after are no loop.
void Waited();
// GetTime, RunningTimeNs.
void ClockRead();
// KeyPressed found nothing waiting: sleeps for input as the rule allows,
// or only looks at the host's input.
void PollEmpty();
// KeyPressed answers, pressed or not.
void Polled(bool pressed);
// ReadKey found nothing waiting: sleeps until input comes.
void AwaitKey();

void Reset();

}  // namespace idle
