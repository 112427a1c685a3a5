// Joining a network match: this machine runs the game's own code on the
// host's tape as it comes, so it shows what the host shows, and sends the
// keys typed here to the host's keyboard buffer. It reads and writes none
// of its own game files.
#pragma once
#include <cstdint>
#include <string>

namespace joining {

struct Options {
    std::string host;  // "" to find it on the local network
    uint16_t port = 0;
    std::string code;
    bool watch = false;   // send no keys
    std::string record;   // where the match is kept as a replay, if anywhere
    std::string broadcast = "255.255.255.255";  // where to look for hosts
};

// The exit codes of a joined machine that its match does not give.
inline constexpr int kHostGone = 3;    // the host left, stopped on an error, or was lost
inline constexpr int kNotJoined = 4;   // no host, refused, or not understood
inline constexpr int kDiffers = 6;     // a picture differs from the host's

// Joins the match: one line on standard error and kNotJoined when it cannot.
void Join(const Options& options);
// From now on the game's calls are answered from the host's tape (the
// match loop then plays the match as the host does, to its end).
void StartPlaying(const std::string& driverDirectory);

}  // namespace joining
