// A joiner's source without a network: the pieces of a host's tape arrive
// one at a time, when the player has nothing left to go on, and are taken
// as a joiner takes them. For the tests and the fuzz target.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "net/live.hpp"
#include "record/player.hpp"

namespace arrivals {

inline std::deque<live::Records> pieces;
inline std::deque<tape::Record> inbox;
inline live::Stream stream;
// What was wrong with the first piece that could not be taken; nothing
// arrives after it.
inline std::string error;

inline void Expect(std::deque<live::Records> coming) {
    pieces = std::move(coming);
    inbox.clear();
    stream = live::Stream{};
    error.clear();
}

inline player::Got Next(tape::Record& out, uint64_t call) {
    for (;;) {
        if (!inbox.empty()) {
            out = std::move(inbox.front());
            inbox.pop_front();
            return player::Got::kRecord;
        }
        if (stream.done >= call) return player::Got::kNoneUpTo;
        if (pieces.empty() || !error.empty()) return player::Got::kEnd;
        std::vector<tape::Record> records;
        error = live::Take(stream, pieces.front(), records);
        pieces.pop_front();
        inbox.insert(inbox.end(), records.begin(), records.end());
    }
}

}  // namespace arrivals
