// Hosting a network match: the program plays as always, and its tape goes
// live, call by call, to every machine that joins with the match's code;
// the keys typed there come back into this keyboard buffer.
#pragma once
#include <cstdint>

#include "record/recorder.hpp"

namespace hosting {

// Opens the match on the port: one line on standard error when it is open
// ("vusk: hosting on port N, code CODE"), one line and exit code 1 when it
// cannot be.
void Open(uint16_t port);
// The recorder's follower that carries the tape to the joiners.
void Follow(const uint8_t* bytes, size_t count, uint64_t done, recorder::Mark mark);

}  // namespace hosting
