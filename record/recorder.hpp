// The recorder: a tap on the counted calls (calls.hpp) that lets each one
// run its device and writes its answer to a tape, as the match goes, with
// the time and the timer ticks between the calls (docs/replay-format.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace recorder {

// Who follows the tape as it is made (a network match): at the start of
// every call, at every block's end and at the stop, the records made since
// the time before, encoded as in the file, and the calls done: those whose
// records, and the pictures after them, are all in.
enum class Mark : uint8_t {
    kCall,      // a call begins that does not wait
    kPoll,      // KeyPressed begins: it waits when the program is idle
    kWait,      // Delay or ReadKey begins: it waits
    kBlockEnd,  // the records so far end a block of the file
    kStop,      // the program stopped: nothing follows
};
using Follower = void (*)(const uint8_t* bytes, size_t count, uint64_t done, Mark mark);

// Starts recording into the file that VUSK_RECORD names, when it is set,
// and to the follower, when there is one.
void StartIfAsked(Follower follower = nullptr);
// Into the file (none when path is empty) and to the follower. False, with
// one line on standard error, when the file cannot be made.
bool Start(const std::string& path, Follower follower = nullptr);
// Writes what is waiting and closes the file (tests; the stop does it too).
void Stop();
bool Recording();

// The file a replay goes into, opened and emptied: a new file, an empty one
// or an old replay. Nothing else is cut (the game's own files), nothing is
// written through a link, and no open waits on a FIFO. -1 with why not.
int OpenTarget(const std::string& path, std::string& why);
// Writes all of it, through short writes and signals; false with errno.
// Async-signal-safe.
bool WriteAll(int to, const uint8_t* data, size_t size);

}  // namespace recorder
