// Events: keys into the BIOS buffer, window changes, the close button and
// signals as a break.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/host/host.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/gamepads.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/sdl_gamepad.hpp"
#include "platform/sdl/sdl_keys.hpp"

namespace {

// How long a wait sleeps at most before it looks for a break again, where
// nothing wakes it for one, and before it reads the gamepads again: SDL
// reads them only as it takes its events.
constexpr int64_t kSliceNs = 10 * sdl::kMs;
// A wait with no gamepad still takes SDL's events this often, so that a pad
// plugged in meanwhile is seen.
constexpr int64_t kHotplugNs = 500 * sdl::kMs;

// A signal writes to this pipe, so that a wait on events wakes for it.
int wakePipe[2] = {-1, -1};

// A signal is a break, taken at the next platform call. Should the program
// be stuck in the system (a display that does not answer, a standard output
// nobody reads), the alarm ends it a second later all the same. Only
// async-signal-safe calls from here on: the main thread may hold any lock.
void OnSignal(int) {
    const int saved = errno;
    // A signal while a break waits moves the end no later.
    if (!BreakRaised()) alarm(1);
    RaiseBreak();  // an atomic store
    // Wakes a wait on events; the pipe never blocks (O_NONBLOCK).
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = write(wakePipe[1], "!", 1);
    }
    errno = saved;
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
    _exit(255);
}

const bool kSignalsHandled = [] {
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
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
        case SDL_USEREVENT:
            return sdl::HandleFromAfar(event.user);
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

// Gamepads are read only as SDL takes its events: a wait with any plugged
// in (or pads that are no devices) looks at them in short slices, as it does
// while a pad from afar holds a direction, for its repeats.
bool PadsNeedPolling() { return sdl::MorePads() || SDL_NumJoysticks() > 0 || GamepadHeld(); }

// SDL tells its watches of a pushed event just before it queues it: a wait
// woken by one looks again a moment later.
bool pushSeen = false;
// Another thread rang for the game's thread (RingWakePipe): a wait that
// took the ring ends as for input.
std::atomic<bool> rung{false};

void DrainWakePipe() {
    char bytes[16];
    for (ssize_t n; (n = read(wakePipe[0], bytes, sizeof bytes)) > 0;) {
        pushSeen |= std::find(bytes, bytes + n, 'e') != bytes + n;
        if (std::find(bytes, bytes + n, 'w') != bytes + n) rung = true;
    }
}

bool TakeRung() { return rung.exchange(false); }

// Video drivers other than X11 give no descriptor to wait on: a thread
// turns a signal into an event, which ends SDL's own wait.
void WatchSignals() {
    pollfd wake{wakePipe[0], POLLIN, 0};
    for (;;) {
        if (poll(&wake, 1, -1) <= 0) continue;
        DrainWakePipe();
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
    }
}

bool signalsWatched = false;

// An event that another thread pushes (SDL_PushEvent) wakes a wait on the
// X connection as it wakes SDL's own wait.
SDL_threadID mainThread = 0;
int OnEventAdded(void*, SDL_Event*) {
    if (SDL_ThreadID() != mainThread && wakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = write(wakePipe[1], "e", 1);
    }
    return 0;
}
// Once a window: SDL forgets its watches when its events close.
void WatchPushesOnce() {
    static Uint32 watched = 0;
    if (SDL_GetWindowID(sdl::Window()) == watched) return;
    watched = SDL_GetWindowID(sdl::Window());
    mainThread = SDL_ThreadID();
    SDL_DelEventWatch(&OnEventAdded, nullptr);
    SDL_AddEventWatch(&OnEventAdded, nullptr);
}

// Events that need no read: Xlib's queue (filled while a reply was
// awaited) and SDL's own (events SDL made itself, or pushed).
bool EventsQueued() {
    return sdl::X11EventsQueued(sdl::Window()) || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Sleeps on the X connection until the time, an event or a signal; true
// when woken by one of the last two.
bool SleepOnX(int fd, int64_t until) {
    WatchPushesOnce();
    if (EventsQueued()) return true;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    if (pushSeen) until = std::min(until, host::MonotonicNs() + sdl::kMs);
    pushSeen = false;
    timespec timeout{};
    const timespec* limit = nullptr;
    if (until != INT64_MAX) {
        const int64_t left = until - host::MonotonicNs();
        if (left <= 0) return false;
        timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        limit = &timeout;
    }
    const int ready = ppoll(fds, wakePipe[0] >= 0 ? 2 : 1, limit, nullptr);
    if (ready < 0) return errno == EINTR;
    if (ready > 0 && fds[1].revents) DrainWakePipe();
    return ready > 0;
}

// Before there is a window: sleeps until the time or a ring of the pipe (a
// signal, another thread's wake-up); true when rung.
bool SleepOnPipe(int64_t until) {
    if (wakePipe[0] < 0) {
        sdl::SleepUntil(until, false);
        return false;
    }
    pollfd wake{wakePipe[0], POLLIN, 0};
    const int64_t left = until - host::MonotonicNs();
    const timespec timeout{static_cast<time_t>(std::max<int64_t>(left, 0) / 1'000'000'000),
                           static_cast<long>(std::max<int64_t>(left, 0) % 1'000'000'000)};
    if (ppoll(&wake, 1, &timeout, nullptr) <= 0) return false;
    DrainWakePipe();
    return true;
}

// True when the X connection has events for SDL to take.
bool XEventsWaiting(int fd) {
    if (EventsQueued()) return true;
    pollfd x{fd, POLLIN, 0};
    return poll(&x, 1, 0) > 0;
}

}  // namespace

namespace sdl {

bool HandleEvents() {
    bool input = false;
    SDL_Event event;
    if (WindowOpen()) {
        input |= PollGamepads();
        // One look at the devices for the whole batch: SDL_PollEvent would
        // look again for every event.
        SDL_PumpEvents();
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) input |= HandleEvent(event);
        EventsHandled();
    }
    return input;
}

bool WaitEvents(int64_t until, bool exact) {
    // A present that does not fit before an exact wait's end waits for the
    // next wait, a tick's work later.
    // One overdue by a millisecond is shown all the same.
    const int64_t start = host::MonotonicNs();
    const bool overdue = start - NextPresentNs() > kMs;
    if (!exact || overdue || start + PresentCostNs() <= until) PresentIfDue();
    const int64_t now = host::MonotonicNs();
    int64_t present = NextPresentNs();
    if (exact && present != INT64_MAX && std::max(present, now) + PresentCostNs() > until) present = INT64_MAX;
    const int fd = X11EventFd(Window());
    if (fd >= 0) {
        // Only the X connection, a signal or a due present can have work.
        const bool pads = PadsNeedPolling();
        const int64_t look = now + (pads ? kSliceNs : kHotplugNs);
        const int64_t wake = std::min({until, present, look});
        if (wake <= now) return pads && HandleEvents();
        if (!SleepOnX(fd, wake) && !pads && host::MonotonicNs() < look) return false;
        const bool input = HandleEvents();
        return TakeRung() || input;
    }
    const bool watched = signalsWatched && !PadsNeedPolling();
    const int64_t wake = std::min({until, present, now + (watched ? kHotplugNs : kSliceNs)});
    if (wake <= now) return false;
    // Whole milliseconds, rounded up: one wait for an idle poll, not two.
    // Exact waits sleep their last stretch elsewhere, so the extra fraction is harmless.
    const int ms = static_cast<int>((wake - now + kMs - 1) / kMs);
    if (!WindowOpen()) {
        const bool woken = SleepOnPipe(wake) && TakeRung();
        return HandleEvents() || woken;
    }
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, ms)) {
        const bool repeat = PollGamepads();  // a held pad's repeat
        return TakeRung() || repeat;
    }
    const bool input = HandleEvent(event);
    const bool more = HandleEvents();
    return TakeRung() || input || more;
}

bool WaitsOnX() { return X11EventFd(Window()) >= 0; }

void RingWakePipe() {
    if (wakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = write(wakePipe[1], "w", 1);
    }
}

void WatchSignalsOnce() {
    // Without a window the waits sleep on the pipe themselves.
    if (signalsWatched || wakePipe[0] < 0 || !WindowOpen() || WaitsOnX()) return;
    signalsWatched = true;
    std::thread(&WatchSignals).detach();
}

}  // namespace sdl

namespace host {

void Poll() {
    // On X11 SDL is asked only when the connection has events or a pad
    // needs reading: its look costs several failed reads every time.
    const int fd = sdl::X11EventFd(sdl::Window());
    if (fd < 0 || PadsNeedPolling() || XEventsWaiting(fd)) sdl::HandleEvents();
    // A loop that waits (a tick's Delay) has its frames shown in the wait,
    // where they cost it no time; only one that never waits is shown here.
    const int64_t due = sdl::NextPresentNs();
    if (due != INT64_MAX && MonotonicNs() - due > 20 * sdl::kMs) sdl::PresentIfDue();
}

bool WaitForInput(int64_t deadline) {
    // Where the X connection cannot wake the wait, a thread turns signals
    // into events that do.
    sdl::WatchSignalsOnce();
    do {
        // A signal wakes the wait (the pipe), or is seen between slices.
        if (BreakRaised() || sdl::WaitEvents(deadline, false)) return true;
    } while (MonotonicNs() < deadline);
    return false;
}

}  // namespace host
