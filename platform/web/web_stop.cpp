// The end of the program and its console: the last picture stays on the
// canvas, and the page tells the exit code (Module.onStop, from the page).
#include <emscripten.h>

#include "platform/host/host.hpp"
#include "platform/web/web_host.hpp"

EM_JS(void, web_write, (const char* text, int length), {
    Module.vuskOut = (Module.vuskOut || "") + UTF8ToString(text, length);
    const lines = Module.vuskOut.split("\n");
    Module.vuskOut = lines.pop();
    for (const line of lines) Module.vuskShared ? Module.vuskPage("log", line) : console.log(line);
});

// The program stays asleep for good; the page lives on, and so does a
// worker's task loop, for the last save.
EM_ASYNC_JS(void, web_sleep_for_good, (), {
    await new Promise(() => {});
});

EM_JS(void, web_stopped, (int code), {
    Module.vuskStopped = true;
    const page = Module.vuskShared ? Module.vuskPage : null;
    if (Module.vuskOut) page ? page("log", Module.vuskOut) : console.log(Module.vuskOut);
    Module.vuskOut = "";
    if (page) page("stop", code);
    else if (Module.onStop) Module.onStop(code);
});

namespace host {

void Shutdown() { web::CloseAudio(); }

void Exit(int code) {
    web::PresentNow();
    web_stopped(code);
    for (;;) web_sleep_for_good();
}

bool WriteStdout(std::string_view text) {
    web_write(text.data(), static_cast<int>(text.size()));
    return true;
}

bool StdoutIsTerminal() { return false; }

}  // namespace host
