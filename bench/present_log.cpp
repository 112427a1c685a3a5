// Preloaded into a program (LD_PRELOAD) to log its presents and its audio
// callback: with VUSK_PRESENT_LOG naming a file,
//   present TIME NS RECTS PIXELS   for every SDL_UpdateWindowSurface,
//                                  SDL_UpdateWindowSurfaceRects and
//                                  SDL_RenderPresent: its monotonic time, how
//                                  long it took, its rectangles and pixels
//   audio TIME FRAMES CALLS MEAN_GAP_NS MAX_GAP_NS
//                                  each second of the audio device's
//                                  callbacks: the buffer it was given, and
//                                  the spacing of the calls
// A line is written as it happens: the game ends by _Exit, which runs
// nothing after.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

int Log() {
    static const int fd = [] {
        const char* path = std::getenv("VUSK_PRESENT_LOG");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

void Note(int64_t begin, int rects, int64_t pixels) {
    if (Log() < 0) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "present %lld %lld %d %lld\n", static_cast<long long>(begin),
                                static_cast<long long>(Now() - begin), rects, static_cast<long long>(pixels));
    [[maybe_unused]] const ssize_t written = write(Log(), line, static_cast<size_t>(n));
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The program's own callback, called through Timed.
SDL_AudioCallback callback = nullptr;
int frames = 0;
int64_t windowStart = 0, last = 0, maxGap = 0, calls = 0;

void Timed(void* user, Uint8* stream, int length) {
    const int64_t now = Now();
    if (last != 0) maxGap = std::max(maxGap, now - last);
    if (windowStart == 0) windowStart = now;
    last = now;
    ++calls;
    if (now - windowStart >= 1'000'000'000 && calls > 1 && Log() >= 0) {
        char line[128];
        const int n = std::snprintf(line, sizeof line, "audio %lld %d %lld %lld %lld\n", static_cast<long long>(now),
                                    frames, static_cast<long long>(calls),
                                    static_cast<long long>((now - windowStart) / (calls - 1)),
                                    static_cast<long long>(maxGap));
        [[maybe_unused]] const ssize_t written = write(Log(), line, static_cast<size_t>(n));
        windowStart = now;
        calls = 1;
        maxGap = 0;
    }
    callback(user, stream, length);
}

}  // namespace

extern "C" {

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed) {
    static const auto next = Next<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
        "SDL_OpenAudioDevice");
    SDL_AudioSpec timed = *desired;
    if (desired->callback && !capture) {
        callback = desired->callback;
        timed.callback = &Timed;
    }
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = next(device, capture, &timed, &have, allowed);
    frames = have.samples;
    if (obtained) *obtained = have;
    return id;
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const int64_t begin = Now();
    const int result = next(window);
    Note(begin, 1, static_cast<int64_t>(w) * h);
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto next = Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    int64_t pixels = 0;
    for (int i = 0; i < count; ++i) pixels += static_cast<int64_t>(rects[i].w) * rects[i].h;
    const int64_t begin = Now();
    const int result = next(window, rects, count);
    Note(begin, count, pixels);
    return result;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto next = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    const int64_t begin = Now();
    next(renderer);
    Note(begin, 1, 0);
}

}  // extern "C"
