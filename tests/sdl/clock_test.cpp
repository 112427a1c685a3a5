// The running time counts the clock that goes on while the machine is
// suspended. A machine that never slept shows no difference between the
// two clocks, so a time namespace sets the suspend-counting one (boot time)
// a day ahead of the monotonic one.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/host.hpp"

namespace {

constexpr int kCannot = 77;
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kDay = 86'400 * kSecond;

int64_t Read(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * kSecond + t.tv_nsec;
}

// In the namespace: 0 when the running time's clock is boot time.
int Compare() {
    const int64_t boot = Read(CLOCK_BOOTTIME), elapsed = host::ElapsedNs(), monotonic = Read(CLOCK_MONOTONIC);
    if (boot - monotonic < kDay / 2) return kCannot;  // the offset did not take
    return std::llabs(elapsed - boot) < kSecond ? 0 : 1;
}

// The offsets apply to the namespace's first process, made after them.
int InATimeNamespace() {
    if (unshare(CLONE_NEWUSER | CLONE_NEWTIME) != 0) return kCannot;
    FILE* offsets = std::fopen("/proc/self/timens_offsets", "w");
    if (!offsets) return kCannot;
    const bool set = std::fprintf(offsets, "boottime %lld 0\n", static_cast<long long>(kDay / kSecond)) > 0;
    if (std::fclose(offsets) != 0 || !set) return kCannot;
    const pid_t inside = fork();
    if (inside == 0) _exit(Compare());
    int status = 0;
    return inside > 0 && waitpid(inside, &status, 0) == inside && WIFEXITED(status) ? WEXITSTATUS(status) : kCannot;
}

TEST(ClockTest, TheRunningTimeGoesOnThroughASuspend) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(InATimeNamespace());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannot) GTEST_SKIP() << "no time namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the running time does not count boot time";
}

}  // namespace
