// The timer tick with the SDL audio driver: how long hooking the tick
// stalls the game (the device opens meanwhile), how late the first tick
// comes, and the tick's rate against the monotonic clock over a minute, on
// the devices given (the system's own, disk at its pace, disk as fast as it
// can, disk lost at once, dummy, none that opens).
//   bench_audio [seconds] [device...]   devices: system disk fast lost dummy none
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/clock.hpp"
#include "platform/host/host.hpp"
#include "platform/pc/timer.hpp"

namespace {

std::atomic<int> ticks{0};
std::atomic<int64_t> firstTickNs{0};
void CountTick() {
    if (ticks++ == 0) firstTickNs = host::MonotonicNs();
}

struct Device {
    const char* name;
    const char* driver;  // nullptr: SDL's choice
    const char* file;
    const char* delayMs;
};

void Use(const Device& d, const std::string& file) {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"}) unsetenv(name);
    if (d.driver) setenv("SDL_AUDIODRIVER", d.driver, 1);
    if (d.file) setenv("SDL_DISKAUDIOFILE", *d.file ? d.file : file.c_str(), 1);
    if (d.delayMs) setenv("SDL_DISKAUDIODELAY", d.delayMs, 1);
}

constexpr double kTickMs = 1e3 * kTickDivisor / kPitHz;

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);
    const std::string file = "/tmp/vusk-bench-audio-" + std::to_string(getpid()) + ".raw";
    const Device devices[] = {{"system", nullptr, nullptr, nullptr}, {"disk", "disk", "", nullptr},
                              {"fast", "disk", "", "0"},             {"lost", "disk", "/dev/full", nullptr},
                              {"dummy", "dummy", nullptr, nullptr},  {"none", "no-such-driver", nullptr, nullptr}};
    std::printf("%-7s %14s %16s %14s %12s\n", "device", "hook stall ms", "first tick late", "ticks/s", "rate error");
    for (const Device& d : devices) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), d.name) == wanted.end()) continue;
        Use(d, file);
        // The worst of five starts: the device opens anew each time.
        double stallMs = 0, lateMs = 0;
        for (int run = 0; run < 5; ++run) {
            ticks = 0;
            const int64_t hooked = host::MonotonicNs();
            SetIntVec(kTimerVector, &CountTick);
            stallMs = std::max(stallMs, (host::MonotonicNs() - hooked) / 1e6);
            while (ticks.load() == 0 && host::MonotonicNs() - hooked < 2'000'000'000) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            lateMs = std::max(lateMs, (firstTickNs.load() - hooked) / 1e6 - kTickMs);
            RestoreTimerVector();
            host::Shutdown();
        }
        ticks = 0;
        SetIntVec(kTimerVector, &CountTick);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int64_t from = host::MonotonicNs();
        const int first = ticks.load();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double ran = (host::MonotonicNs() - from) / 1e9;
        const int counted = ticks.load() - first;
        RestoreTimerVector();
        host::Shutdown();
        const double rate = counted / ran, due = 1e3 / kTickMs;
        std::printf("%-7s %14.2f %16.2f %14.4f %11.3f%%\n", d.name, stallMs, lateMs, rate, 100.0 * (rate - due) / due);
        std::fflush(stdout);
    }
    std::remove(file.c_str());
    return 0;
}
