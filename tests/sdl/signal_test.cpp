// A signal while the program is stuck in the system (here: a read that
// never returns) ends it all the same, a second later, with exit code 255;
// the ^C line is written when it can be without waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

namespace {

struct Stop {
    bool ended;
    int code;
    double seconds;
    std::string output;
};

// A child with standard output on a pipe gets SIGTERM and then blocks.
Stop SignalAStuckChild(bool fullOutput) {
    int out[2];
    int never[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(never), 0);
    if (fullOutput) {
        fcntl(out[1], F_SETFL, O_NONBLOCK);
        const std::string filler(4096, '.');
        while (::write(out[1], filler.data(), filler.size()) > 0) {
        }
        fcntl(out[1], F_SETFL, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        kill(getpid(), SIGTERM);
        char c;
        [[maybe_unused]] const ssize_t n = ::read(never[0], &c, 1);  // nobody writes: blocks for good
        _exit(0);
    }
    ::close(out[1]);
    ::close(never[0]);
    Stop stop{false, -1, 0, ""};
    int status = 0;
    for (int waited = 0; waited < 300; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child) {
            stop.ended = true;
            break;
        }
        usleep(10'000);
    }
    stop.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stop.ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    if (WIFEXITED(status)) stop.code = WEXITSTATUS(status);
    char buffer[4096];
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) stop.output.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    ::close(never[1]);
    return stop;
}

TEST(SignalStop, AStuckProgramEndsWith255WithinTwoSeconds) {
    const Stop stop = SignalAStuckChild(false);
    ASSERT_TRUE(stop.ended) << "still running after 3 s";
    EXPECT_EQ(stop.code, 255);
    EXPECT_LT(stop.seconds, 2.0);
    EXPECT_GE(stop.seconds, 0.9) << "the main thread had its second to take the break";
    EXPECT_EQ(stop.output, "^C\n");
}

TEST(SignalStop, AStandardOutputThatWouldBlockCostsOnlyTheLine) {
    const Stop stop = SignalAStuckChild(true);
    ASSERT_TRUE(stop.ended) << "still running after 3 s";
    EXPECT_EQ(stop.code, 255);
    EXPECT_LT(stop.seconds, 2.0);
    EXPECT_EQ(stop.output.find('^'), std::string::npos);
}

}  // namespace
