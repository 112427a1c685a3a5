// Standard output and the end of the process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/driver.hpp"
#include "platform/sdl/sdl_driver.hpp"

namespace driver {

void WriteStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Shutdown() {
    // The tick first, so that no handler runs on a closing program.
    sdl::CloseAudio();
    CloseDisplay();
    SDL_Quit();
}

void Exit(int code) {
    Shutdown();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace driver
