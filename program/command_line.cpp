/*
 * Turns argv into a Command in one pass from left to right, then checks which options were
 * combined. The checks wait until after the loop because an option may stand before the --host or
 * --join it belongs to. Whatever does not fit ends the program in Refuse, so a Command that is
 * returned needs no error check by the caller. In command.port, 0 means that no --port was given;
 * when hosting, the default takes its place at the very end.
 */
#include "program/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/live.hpp"

#ifndef VUSK_VERSION
// Has to be a string literal: the --version answer joins it to its neighbours at compile time.
#define VUSK_VERSION "unknown"
#endif

namespace {

// The default port and broadcast address are plain text here, so a change to live::kDefaultPort
// has to be repeated by hand.
constexpr const char* kHelp =
    "usage: vusk [--help] [--version]\n"
    "       vusk --host [--port N]\n"
    "       vusk --join [HOST[:PORT]] [--code CODE] [--record FILE]\n"
    "       vusk --join [--code CODE] [--port N] [--lan ADDRESS] [--record FILE]\n"
    "       vusk --watch ...   (as --join)\n"
    "VUSK, a light-cycle game for two to four players on one keyboard.\n"
    "Every match starts on the settings screen; its keys are listed there.\n"
    "\n"
    "  -h, --help       show this and exit\n"
    "      --version    show the version and exit\n"
    "      --host       let other machines join this match over the network;\n"
    "                   says its port and code on standard error\n"
    "      --port N     the UDP port to host on, or to look for hosts on\n"
    "                   (default 7386)\n"
    "      --join       join the match hosted on HOST (default port 7386), or\n"
    "                   without HOST the one on the local network with the code;\n"
    "                   the keys typed here go to the host's keyboard\n"
    "      --watch      join, and send no keys\n"
    "      --code CODE  the code the host said; without it the window asks\n"
    "      --record FILE  keep the joined match as a replay in FILE\n"
    "      --lan ADDRESS  the broadcast address to look for hosts on\n"
    "                   (default 255.255.255.255)\n"
    "\n"
    "Environment:\n"
    "  VUSK_RECORD=FILE  record the match as a replay into FILE (see vusk-replay)\n"
    "  VUSK_NO_DIALOG=1  no message box when an error stops the game\n"
    "\n"
    "Exit codes: 0 quit from the settings screen; 1 the graphics could not be\n"
    "started, or the match could not be hosted; 2, 5, 100, 101, 203 a runtime\n"
    "error (one line on standard error says why); 255 Ctrl-Break, the close\n"
    "button or a signal. A joined machine also ends with 3 when the host left,\n"
    "stopped on an error or was lost, 4 when it could not join, 6 when a picture\n"
    "differed from the host's.\n"
    "See vusk(6).\n";

[[noreturn]] void Refuse(const std::string& what) {
    std::fprintf(stderr, "vusk: %s (try 'vusk --help')\n", what.c_str());
    std::exit(2);
}

// --help and --version: the answer on standard output is the whole run.
[[noreturn]] void Answer(const char* text) {
    std::fputs(text, stdout);
    // The flush brings out a write error while the exit code can still tell of it; text left in
    // the buffer would fail only after the code was chosen.
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

// The whole text must be a number from 1 to 65535. "80x" fails because strtol stops at the x, ""
// fails on *text, and 70000 is refused before the cast could wrap it to 4464. On false, out keeps
// its value.
bool Port(const char* text, uint16_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 65535) return false;
    out = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

Command ReadCommandLine(int argc, char** argv) {
    Command command;
    // Leaves before argv[1] is read; a bare start plays alone.
    if (argc < 2) return command;
    const char* first = argv[1];
    // These two count only as the first argument, and whatever follows them is not looked at.
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) Answer(kHelp);
    if (std::strcmp(first, "--version") == 0) Answer("vusk " VUSK_VERSION "\n");
    // Tells --code '' from no --code at all, which the string alone could not.
    bool codeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        // Takes the next argument whatever it looks like, even one with a leading dash, and moves
        // i past it so that the loop does not read it as an option.
        auto value = [&]() -> std::string {
            if (!hasValue) Refuse("option '" + option + "' needs a value");
            return argv[++i];
        };
        // A mode can be chosen once; a second --host, --join or --watch matches no branch and is
        // refused at the end of the chain.
        if (option == "--host" && command.mode == Command::kAlone) {
            command.mode = Command::kHost;
        } else if ((option == "--join" || option == "--watch") && command.mode == Command::kAlone) {
            command.mode = Command::kJoin;
            command.join.watch = option == "--watch";
            // HOST is optional, so an argument with a leading dash is left for the loop as the
            // next option.
            if (hasValue && argv[i + 1][0] != '-') {
                std::string where = argv[++i];
                const size_t colon = where.rfind(':');
                // Only a single colon splits off a port: "box:7000" becomes host box and port
                // 7000, while an address with several colons, such as "::1", stays whole as the
                // host.
                if (colon != std::string::npos && where.find(':') == colon) {
                    if (!Port(where.c_str() + colon + 1, command.join.port)) Refuse("no port in '" + where + "'");
                    where.resize(colon);
                }
                command.join.host = where;
            }
        } else if (option == "--port") {
            // value() has already moved i when the message is built, so argv[i] there is the
            // refused value, not "--port".
            if (!Port(value().c_str(), command.port)) Refuse("no port in '" + std::string(argv[i]) + "'");
        } else if (option == "--code") {
            command.join.code = value();
            codeGiven = true;
        } else if (option == "--record") {
            command.join.record = value();
        } else if (option == "--lan") {
            command.join.broadcast = value();
        } else {
            Refuse((option[0] == '-' ? "unknown option '" : "unexpected argument '") + option + "'");
        }
    }
    // Each option belongs to one way of starting.
    const bool joinOnly = codeGiven || !command.join.record.empty() || command.join.broadcast != "255.255.255.255";
    if (command.mode != Command::kJoin && joinOnly) Refuse("--code, --record and --lan go with --join or --watch");
    // A HOST brings its port in its own text, so --port beside it would be a second answer. Port
    // never gives 0, so a nonzero value means the option was there.
    if (command.mode == Command::kJoin && !command.join.host.empty() && command.port)
        Refuse("--port goes with --host, or with --join and --watch without a HOST");
    if (command.mode == Command::kAlone && command.port) Refuse("--port goes with --host, --join or --watch");
    // Without a HOST, --port is the port to look for hosts on, and 0 is passed on if it was left
    // out.
    if (command.mode == Command::kJoin) command.join.port = command.join.host.empty() ? command.port : command.join.port;
    if (codeGiven && command.join.code.empty()) Refuse("no code in --code ''");
    if (command.mode == Command::kHost && !command.port) command.port = live::kDefaultPort;
    return command;
}
