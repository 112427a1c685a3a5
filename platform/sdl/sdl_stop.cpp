// The end of the process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/host.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace host {

void Shutdown() {
    // The tick first, so that no handler runs on a closing program.
    sdl::CloseAudio();
    // The window goes from the screen now, and from the X server with our
    // connection as the process ends. Destroying it here races SDL's own
    // wake-up events to it, and Xlib ends the process with code 1 when one
    // arrives at a window that is gone.
    if (sdl::WindowOpen()) SDL_HideWindow(sdl::Window());
}

void Exit(int code) {
    // Halt has shut the devices down already.
    std::fflush(nullptr);
    sdl::TellWhyStopped(code);
    std::_Exit(code);
}

}  // namespace host
