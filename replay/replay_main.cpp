// vusk-replay: plays a recorded match again on the game's own code and says
// whether every picture came out the same. In a window at the recorded pace;
// --fast and --video run the headless build of this program instead.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/files.hpp"
#include "program/match_loop.hpp"
#include "program/play_directory.hpp"
#include "record/player.hpp"
#include "replay/command_line.hpp"
#include "replay/replay_file.hpp"

#ifdef VUSK_REPLAY_HEADLESS
#include "platform/headless/headless.hpp"
#include "replay/video.hpp"
#endif

namespace {

int reportFd = STDOUT_FILENO;

void Say(std::string_view line) {
    std::string text(line);
    text += '\n';
    [[maybe_unused]] const ssize_t n = ::write(reportFd, text.data(), text.size());
}

[[noreturn]] void Fail(const std::string& line) {
    Say("vusk-replay: " + line);
    std::exit(1);
}

// The driver file of this program: beside it in the build, or in the
// installed data, seen from bin/ (or games/) or from libexec/vusk/.
std::string DriverDirectory() {
    const std::string self = ProgramDirectory();
    if (self.empty()) return "";
    for (const std::string& data : {self, InstalledDataDirectory(self), self + "/" VUSK_DATA_FROM_LIBEXEC})
        if (!data.empty() && FileExists(data + "/EGAVGA.BGI")) return data;
    return "";
}

#ifdef VUSK_REPLAY_HEADLESS
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}
#endif

// Plays where nothing can be touched: an empty directory of our own, gone
// before the game starts, so a file call that slipped past the replay finds
// nothing and makes nothing.
void EnterNowhere() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vusk-replay-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) Fail("cannot make a directory to play in: " + std::string(std::strerror(errno)));
    ::rmdir(dir.c_str());
}

#ifdef VUSK_REPLAY_HEADLESS
void Frames(int64_t count) { AddFrames(count); }
#endif

}  // namespace

int main(int argc, char** argv) {
    const ReplayCommand command = ReadCommandLine(argc, argv);

#ifndef VUSK_REPLAY_HEADLESS
    if (command.fast || !command.video.empty()) {
        // The window's build has the SDL host; the headless one is its
        // sibling in the build, and in libexec/vusk/ installed.
        std::string sibling = ProgramDirectory() + "/vusk-replay-headless";
        if (!FileExists(sibling)) sibling = ProgramDirectory() + "/" VUSK_LIBEXEC_FROM_BIN "/vusk-replay-headless";
        execv(sibling.c_str(), argv);
        Fail("cannot run " + sibling + ": " + std::strerror(errno));
    }
#endif

    tape::Summary summary;
    if (const std::string error = OpenReplay(command.file, summary); !error.empty()) Fail(command.file + ": " + error);

    player::Options options;
    options.name = command.file;
    options.report = &Say;
    options.driverDirectory = DriverDirectory();
    if (options.driverDirectory.empty()) Fail("EGAVGA.BGI is not beside the program");

#ifdef VUSK_REPLAY_HEADLESS
    std::signal(SIGPIPE, SIG_IGN);
    const std::string& video = command.video;
    if (!video.empty()) {
        const std::string ffmpeg = FindFfmpeg();
        if (ffmpeg.empty()) Fail("ffmpeg is not on PATH: it makes the video (Debian: apt install ffmpeg)");
        const std::string error = StartVideo(ffmpeg, Absolute(video), {command.fromSeconds, command.seconds},
                                             options.driverDirectory, static_cast<int64_t>(summary.frames));
        if (!error.empty()) Fail(video + ": " + error);
        options.frames = &Frames;
    }
    EnterNowhere();
    player::Start(ReplaySource(&Say), std::move(options));
    int code = 1;
    try {
        RunMatchLoop();
    } catch (const headless::HaltException& halt) {
        code = halt.code;
    }
    if (!video.empty()) {
        const std::string error = FinishVideo();
        if (!error.empty()) Fail(video + ": " + error);
    }
    return code;
#else
    // The replay's verdict is no error of the game: no message box for it.
    setenv("VUSK_NO_DIALOG", "1", 1);
    // The report keeps standard output; whatever the game writes there goes nowhere.
    reportFd = dup(STDOUT_FILENO);
    if (reportFd < 0) reportFd = STDERR_FILENO;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    EnterNowhere();
    player::Start(ReplaySource(&Say), std::move(options));
    RunMatchLoop();
#endif
}
