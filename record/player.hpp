// The player: a tap on the counted calls (calls.hpp) that answers each one
// from a tape in its device's place, keeps the recorded time, fires the
// recorded timer ticks, and compares the screen at every page and at the
// stop (docs/replay-format.md).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "record/tape.hpp"

namespace player {

struct Options {
    // The name of the replay in the report lines.
    std::string name;
    // One line per picture compared, and the verdict. Required.
    void (*report)(std::string_view line) = nullptr;
    // The screen as it is stands for this many more frames of 1/70 s.
    void (*frames)(int64_t count) = nullptr;
    // Where the driver file lies: the player's own, not the game's directory.
    std::string driverDirectory;
};

// Where the records come from, in their order: the next one into out, or
// false when there are no more.
using Source = bool (*)(tape::Record& out);

// From now on the game's calls are answered from the source's records. At
// their end (the recorded stop, or out of step) the program halts with 0
// when every picture was equal, else 1.
void Start(Source source, Options options);
// The same from the records of a tape in memory.
void Start(tape::Tape tape, Options options);
bool Playing();

}  // namespace player
