// Events: keys into the BIOS buffer, window changes, the close button and
// signals as a break.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>

#include "platform/driver.hpp"
#include "platform/keyboard.hpp"
#include "platform/replay.hpp"
#include "platform/sdl/sdl_driver.hpp"
#include "platform/sdl/sdl_gamepad.hpp"
#include "platform/sdl/sdl_keys.hpp"

namespace {

// How long a wait sleeps at most before it looks for a break again.
constexpr int64_t kSliceNs = 10 * sdl::kMs;

// A signal is a break, taken at the next platform call. Should the program
// be stuck in the system (a display that does not answer, a standard output
// nobody reads), the alarm ends it a second later all the same. Only
// async-signal-safe calls from here on: the main thread may hold any lock.
void OnSignal(int) {
    // A signal while a break waits moves the end no later.
    if (!BreakRaised()) alarm(1);
    RaiseBreak();  // an atomic store
}

void OnAlarm(int) {
    // The break not taken yet: nobody wrote its line. Written only when it
    // cannot block.
    if (BreakRaised()) {
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
            [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, "^C\n", 3);
        }
    }
    replay::WriteOnSignal(SIGALRM);
    _exit(255);
}

const bool kSignalsHandled = [] {
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    action.sa_handler = &OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
    // Nobody reading standard output is no reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

bool HandleKey(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& key = event.keysym;
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
        if (!event.repeat) sdl::ToggleFullscreen();
        return false;
    }
    if ((key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) && (key.mod & KMOD_CTRL)) {
        RaiseBreak();
        return true;
    }
    if (key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) {
        if (!event.repeat) sdl::Pause();
        return BreakRaised();
    }
    if (key.sym == SDLK_PRINTSCREEN) {
        if (!event.repeat) sdl::PrintScreen();
        return false;
    }
    KeyEventCame(key);
    return true;
}

bool HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            RaiseBreak();
            return true;
        case SDL_KEYDOWN:
            return HandleKey(event.key);
        case SDL_TEXTINPUT:
            TextEventCame(event.text.text);
            return true;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: sdl::RedrawWindow(); break;
                default: break;
            }
            return false;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            sdl::RedrawWindow();
            return false;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return sdl::HandleGamepadEvent(event);
        default:
            return false;
    }
}

}  // namespace

namespace sdl {

bool HandleEvents() {
    bool input = false;
    SDL_Event event;
    if (WindowOpen()) {
        input |= PollGamepads();
        while (SDL_PollEvent(&event)) input |= HandleEvent(event);
        EventsHandled();
    }
    return input;
}

bool WaitEvents(int64_t until) {
    // Events already queued end the wait below at once.
    PresentIfDue();
    const int64_t now = driver::MonotonicNs();
    const int64_t wake = std::min({until, NextPresentNs(), now + kSliceNs});
    if (wake <= now) return false;
    // Whole milliseconds, rounded up: one wait for an idle poll, not two.
    // Exact waits sleep their last stretch elsewhere, so the extra fraction is harmless.
    const int ms = static_cast<int>((wake - now + kMs - 1) / kMs);
    if (!WindowOpen()) {
        SleepUntil(wake, false);
        return HandleEvents();
    }
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, ms)) return PollGamepads();  // a held pad's repeat
    const bool input = HandleEvent(event);
    return HandleEvents() || input;
}

}  // namespace sdl

namespace driver {

void Poll() {
    sdl::HandleEvents();
    // A loop that waits (a tick's Delay) has its frames shown in the wait,
    // where they cost it no time; only one that never waits is shown here.
    const int64_t due = sdl::NextPresentNs();
    if (due != INT64_MAX && MonotonicNs() - due > 20 * sdl::kMs) sdl::PresentIfDue();
}

bool WaitForInput(int64_t deadline) {
    do {
        // A signal comes without an event; the slices of WaitEvents let us see it.
        if (BreakRaised() || sdl::WaitEvents(deadline)) return true;
    } while (MonotonicNs() < deadline);
    return false;
}

}  // namespace driver
