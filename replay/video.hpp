// A replay as a video: the frames of the headless screen at 70 a second,
// and the tune from the speaker's log, encoded by Debian's ffmpeg.
#pragma once
#include <cstdint>
#include <string>

// ffmpeg on PATH, or "".
std::string FindFfmpeg();

struct VideoCut {
    double fromSeconds = 0;
    double seconds = -1;  // to the end
};

// Starts the encoder for OUT (.webm with sound, .gif without), in the
// colours of the driver file in driverDirectory. "" or why not, one line.
std::string StartVideo(const std::string& ffmpeg, const std::string& out, VideoCut cut,
                       const std::string& driverDirectory);
// The screen as it is, count times.
void AddFrames(int64_t count);
// Adds the tune and finishes the file. "" or what went wrong.
std::string FinishVideo();
