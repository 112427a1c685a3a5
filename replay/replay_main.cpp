// vusk-replay: plays a recorded match again on the game's own code and says
// whether every picture came out the same. In a window at the recorded pace;
// --fast and --video run the headless build of this program instead.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/files.hpp"
#include "record/player.hpp"
#include "program/match_loop.hpp"
#include "program/play_directory.hpp"

#ifdef VUSK_REPLAY_HEADLESS
#include "platform/headless/headless.hpp"
#include "replay/video.hpp"
#endif

namespace {

constexpr const char* kUsage =
    "usage: vusk-replay FILE [--fast] [--video OUT.webm|OUT.gif [--from SECONDS] [--seconds SECONDS]]";
constexpr size_t kLargest = size_t{256} << 20;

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

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<long long>(in.tellg());
    if (size < 0 || static_cast<size_t>(size) > kLargest) {
        error = size < 0 ? "cannot be read" : "too large for a replay";
        return false;
    }
    in.seekg(0);
    out.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    if (!in) error = "cannot be read";
    return static_cast<bool>(in);
}

// The driver file of this program: beside it in the build, or in the installed data.
std::string DriverDirectory() {
    const std::string self = ProgramDirectory();
    if (!self.empty() && FileExists(self + "/EGAVGA.BGI")) return self;
    const std::string data = InstalledDataDirectory(self);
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
    std::string file, video;
    bool fast = false;
    double from = 0, seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](double& into) {
            if (i + 1 >= argc) Fail(kUsage);
            char* end = nullptr;
            into = std::strtod(argv[++i], &end);
            if (!end || *end || into < 0) Fail(kUsage);
        };
        if (a == "--fast") fast = true;
        else if (a == "--video" && i + 1 < argc) video = argv[++i];
        else if (a == "--from") number(from);
        else if (a == "--seconds") number(seconds);
        else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
        else Fail(kUsage);
    }
    if (file.empty()) Fail(kUsage);

#ifndef VUSK_REPLAY_HEADLESS
    if (fast || !video.empty()) {
        // The window's build has the SDL host; the headless one is its sibling.
        const std::string sibling = ProgramDirectory() + "/vusk-replay-headless";
        execv(sibling.c_str(), argv);
        Fail("cannot run " + sibling + ": " + std::strerror(errno));
    }
#endif

    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWhole(file, bytes, error)) Fail(file + ": " + error);
    tape::Tape tape;
    error = tape::Read(bytes.data(), bytes.size(), tape);
    if (!error.empty()) Fail(file + ": " + error);
    bytes = {};

    player::Options options;
    options.name = file;
    options.report = &Say;
    options.driverDirectory = DriverDirectory();
    if (options.driverDirectory.empty()) Fail("EGAVGA.BGI is not beside the program");

#ifdef VUSK_REPLAY_HEADLESS
    (void)fast;  // the headless build is always fast
    std::signal(SIGPIPE, SIG_IGN);
    if (!video.empty()) {
        const std::string ffmpeg = FindFfmpeg();
        if (ffmpeg.empty()) Fail("ffmpeg is not on PATH: it makes the video (Debian: apt install ffmpeg)");
        error = StartVideo(ffmpeg, Absolute(video), {from, seconds}, options.driverDirectory);
        if (!error.empty()) Fail(video + ": " + error);
        options.frames = &Frames;
    }
    EnterNowhere();
    player::Start(std::move(tape), std::move(options));
    int code = 1;
    try {
        RunMatchLoop();
    } catch (const headless::HaltException& halt) {
        code = halt.code;
    }
    if (!video.empty()) {
        error = FinishVideo();
        if (!error.empty()) Fail(video + ": " + error);
    }
    return code;
#else
    (void)from;
    (void)seconds;
    // The replay's verdict is no error of the game: no message box for it.
    setenv("VUSK_NO_DIALOG", "1", 1);
    // The report keeps standard output; whatever the game writes there goes nowhere.
    reportFd = dup(STDOUT_FILENO);
    if (reportFd < 0) reportFd = STDERR_FILENO;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    EnterNowhere();
    player::Start(std::move(tape), std::move(options));
    RunMatchLoop();
#endif
}
