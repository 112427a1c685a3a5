// The e2e tests' build of the game (vusk-virtual-pads): gamepads that a
// test moves, linked in place of platform/sdl/sdl_more_pads.cpp.
// VUSK_VIRTUAL_PADS names a FIFO;
// each line written to it is one command, numbers counting the pads in the
// order attached:
//   attach                   a new pad (SDL's virtual game controller)
//   detach N                 unplug pad N
//   button N NAME 0|1        e.g. "button 1 dpleft 1", "button 2 start 0"
//   axis N NAME VALUE        e.g. "axis 1 leftx -32768"
// Button and axis names are SDL's (SDL_GameControllerGetButtonFromString).
// Without the variable nothing here runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/sdl_gamepad.hpp"
#include "tests/sdl/virtual_pad.hpp"

namespace {

int fifo = -1;
std::string pending;
std::vector<SDL_Joystick*> attached;

void Attach() {
    const int index = AttachVirtualPad("VUSK test pad");
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joystick) std::fprintf(stderr, "vusk: no virtual pad: %s\n", SDL_GetError());
    attached.push_back(joystick);
}

SDL_Joystick* Pad(size_t n) { return n >= 1 && n <= attached.size() ? attached[n - 1] : nullptr; }

void Detach(SDL_Joystick* joystick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) != id) continue;
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(i);
        return;
    }
}

void Run(const std::string& line) {
    std::istringstream in(line);
    std::string verb, name;
    size_t n = 0;
    int value = 0;
    in >> verb >> n;
    if (verb == "attach") {
        Attach();
    } else if (verb == "detach" && Pad(n)) {
        Detach(Pad(n));
        attached[n - 1] = nullptr;
    } else if (verb == "button" && Pad(n) && in >> name >> value) {
        SDL_JoystickSetVirtualButton(Pad(n), SDL_GameControllerGetButtonFromString(name.c_str()), value ? 1 : 0);
    } else if (verb == "axis" && Pad(n) && in >> name >> value) {
        SDL_JoystickSetVirtualAxis(Pad(n), SDL_GameControllerGetAxisFromString(name.c_str()),
                                   static_cast<Sint16>(value));
    }
    // Each command its own event, as a real pad's moves are.
    SDL_JoystickUpdate();
}

void Open() {
    const char* path = std::getenv("VUSK_VIRTUAL_PADS");
    // Read and write: the FIFO never reads as ended between two writers.
    fifo = path ? open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
    if (path && fifo < 0) std::perror("vusk: VUSK_VIRTUAL_PADS");
}

}  // namespace

namespace sdl {

bool MorePads() {
    static const bool named = std::getenv("VUSK_VIRTUAL_PADS") != nullptr;
    return named;
}

void FeedMorePads() {
    static const bool opened = (Open(), true);
    (void)opened;
    if (fifo < 0) return;
    char buffer[512];
    ssize_t got;
    while ((got = read(fifo, buffer, sizeof buffer)) > 0) pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        Run(pending.substr(0, end));
    }
}

}  // namespace sdl
