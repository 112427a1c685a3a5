// The replay vusk-replay plays: opened without waiting on anything, checked
// whole, then read record by record as the player takes them.
#pragma once
#include <string>

#include "record/player.hpp"
#include "record/tape.hpp"

// Opens and checks the whole file: only a regular file of at most
// kLargestReplay bytes, every block and record sound. "" or why not, one line.
std::string OpenReplay(const std::string& path, tape::Summary& summary);
// The records of the opened replay, in order. A file that changed since it
// was checked ends there, with one line to report.
player::Source ReplaySource(void (*report)(std::string_view line));

inline constexpr uint64_t kLargestReplay = uint64_t{256} << 20;
