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
    // The records come as the match is played elsewhere (a network match):
    // the source keeps the pace, so no call waits for the recorded time.
    bool live = false;
    // Live: the source holds records that the match is already past; they
    // are played without polling the host, so nothing of them is shown.
    bool (*behind)() = nullptr;
    // Called, instead of going on, at the first picture that differs; it
    // ends the program.
    void (*differs)(int picture, const std::string& where) = nullptr;
    // Called as the play ends the program, with its exit code; gives the
    // code to end with.
    int (*ending)(int code) = nullptr;
};

// What a source gives the player.
enum class Got : uint8_t {
    kRecord,    // the next record, in out
    kNoneUpTo,  // no record belongs to any call up to the one asked of (live)
    kEnd,       // there are no more
};
// Where the records come from, in their order. A file's source gives the
// next record or the end; a live one waits until it has the next record or
// knows that the calls up to `call` have none.
using Source = Got (*)(tape::Record& out, uint64_t call);

// From now on the game's calls are answered from the source's records. At
// their end (the recorded stop, or out of step) the program halts with 0
// when every picture was equal, else 1.
void Start(Source source, Options options);
// The same from the records of a tape in memory.
void Start(tape::Tape tape, Options options);
bool Playing();
// Ends the play at once with this exit code, with no verdict (a live match
// left or lost).
[[noreturn]] void Abandon(int code);

}  // namespace player
