// Why the program stopped, for a player who started it from a desktop menu
// and has no terminal to read the console in: the console's last line in a
// message box. VUSK_NO_DIALOG=1 keeps it away (tests, scripts).
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/console.hpp"
#include "platform/pc/cp437.hpp"
#include "platform/pc/stop.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

bool DialogSwitchedOff() {
    const char* off = std::getenv("VUSK_NO_DIALOG");
    return off && *off && std::strcmp(off, "0") != 0;
}

}  // namespace

namespace sdl {

void TellWhyStopped(int code) {
    // 0 is a normal end, 255 a break the player asked for.
    if (code == 0 || code == 255 || DialogSwitchedOff() || isatty(STDERR_FILENO) == 1) return;
    std::string text = Cp437ToUtf8(LastConsoleLine());
    std::string cause = StopCause();
    if (!cause.empty() && text.empty()) {
        cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
        text = cause;
    } else if (!cause.empty()) {
        text += "\n\n(" + cause + ")";
    }
    if (text.empty()) text = "Stopped with exit code " + std::to_string(code) + ".";
    // Blocks until the player closes it; fails at once where nothing can show it.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "VUSK", text.c_str(), nullptr);
}

}  // namespace sdl
