/*
 * Turns the arguments into a ReplayCommand, or ends the process. ReadCommandLine goes through them
 * once from left to right, so the first mistake, --help or --version it reaches decides, and a
 * repeated option keeps its last value. Mistakes go through Wrong, which prints one line on
 * standard error and exits with kUsageExit. The files named are not opened here.
 */
#include "replay/command_line.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "record/tape.hpp"
#include "replay/video.hpp"

namespace {

// Goes on after a partial write; when a write fails the rest of the text is dropped and the caller
// carries on.
void Write(int fd, const std::string& text) {
    std::string_view left = text;
    while (!left.empty()) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n <= 0) return;
        left.remove_prefix(static_cast<size_t>(n));
    }
}

std::string Usage() {
    return "usage: vusk-replay FILE [--fast] [--video OUT.webm|OUT.gif [--from SECONDS] [--seconds SECONDS]]\n"
           "Plays a VUSK replay (made by VUSK_RECORD=FILE vusk) again on the game's own code and says, picture\n"
           "by picture, whether the game draws the same.\n"
           "\n"
           "  FILE               the replay, a regular file\n"
           "  --fast             play without a window, as fast as it goes\n"
           "  --video OUT        make a video of the replay (played as with --fast): OUT.webm with the tune,\n"
           "                     or OUT.gif; OUT must not exist yet, and appears only when complete\n"
           "  --from SECONDS     the video starts this far into the replay (default 0)\n"
           "  --seconds SECONDS  the video lasts at most this long (default: to the end); a video holds at\n"
           "                     most " + std::to_string(kMostVideoMinutes) + " minutes\n"
           "  -h, --help         show this and exit\n"
           "  --version          show the version of the program, the one its replays must have, and exit\n"
           "\n"
           "A line for each picture and the verdict go to standard output.\n"
           "Exit codes:\n"
           "  0       every picture was equal\n"
           "  1       a picture differed, the game went out of step, or the replay or the video was refused\n"
           "  2       the command line was wrong\n"
           "  128+N   stopped by signal N (130 for Ctrl-C) while playing without a window; a video being\n"
           "          made is removed\n";
}

// Callers rely on this not returning: without it, value would read past the last argument.
[[noreturn]] void Wrong(const std::string& what) {
    Write(STDERR_FILENO, "vusk-replay: " + what + "; try 'vusk-replay --help'\n");
    std::exit(kUsageExit);
}

}  // namespace

ReplayCommand ReadCommandLine(int argc, char** argv) {
    ReplayCommand command;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so in "--video
        // --fast" the file name is "--fast".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Wrong(a + " needs a value");
            return argv[++i];
        };
        auto seconds = [&](double& into) {
            const std::string text = value();
            char* end = nullptr;
            into = std::strtod(text.c_str(), &end);
            // The whole text must be a number: "1.5" passes, "12s" leaves *end at 's'. Written as
            // !(into >= 0) so that "nan" is refused too; "inf" fails the upper bound.
            if (text.empty() || !end || *end || !(into >= 0) || into > 1e9)
                Wrong(a + " needs a number of seconds, not '" + text + "'");
        };
        if (a == "-h" || a == "--help") {
            Write(STDOUT_FILENO, Usage());
            std::exit(0);
        } else if (a == "--version") {
            // The same string that tape::Open compares with the one in a replay.
            Write(STDOUT_FILENO, "vusk-replay " + std::string(tape::ProgramVersion()) + "\n");
            std::exit(0);
        } else if (a == "--fast") {
            command.fast = true;
        } else if (a == "--video") {
            command.video = value();
            if (command.video.empty()) Wrong("--video needs a file name");
        } else if (a == "--from") {
            seconds(command.fromSeconds);
        } else if (a == "--seconds") {
            // With the size test above, a lone "-" is not an option but falls through to be a file
            // name.
            seconds(command.seconds);
        } else if (a.size() > 1 && a[0] == '-') {
            Wrong("unknown option '" + a + "'");
        } else if (!command.file.empty()) {
            Wrong("one replay at a time: '" + a + "' after '" + command.file + "'");
        } else if (a.empty()) {
            // An empty command.file stands for "none given yet", so an empty argument cannot be
            // stored as one.
            Wrong("an empty FILE");
        } else {
            command.file = a;
        }
    }
    if (command.file.empty()) Wrong("no replay FILE given");
    return command;
}
