// A replay as a video: the frames of the headless screen at 70 a second,
// and the tune from the speaker's log, encoded by Debian's ffmpeg.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// ffmpeg on PATH, or "".
std::string FindFfmpeg();

struct VideoCut {
    double fromSeconds = 0;
    double seconds = -1;  // to the end
};

// The longest video made: the encoder takes about real time for it.
inline constexpr int kMostVideoMinutes = 30;

// Starts the encoder for OUT (.webm with sound, .gif without), in the
// colours of the driver file in driverDirectory, for the cut of a replay of
// replayFrames. OUT must not exist; the video is made beside it and takes
// its name when complete. Until then SIGINT, SIGTERM and SIGHUP remove
// what was made and end the program with 128 + the signal. "" or why not,
// one line.
std::string StartVideo(const std::string& ffmpeg, const std::string& out, VideoCut cut,
                       const std::string& driverDirectory, int64_t replayFrames);
// The screen as it is, count times.
void AddFrames(int64_t count);
// Adds the tune and finishes the file. "" or what went wrong.
std::string FinishVideo();
