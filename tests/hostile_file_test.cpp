// Game files that are no files of bytes: pipes with no one or a silent one
// at the other end, a folder, a link to nothing, an endless device. The
// program must reach its end for each, and never wait: each case runs in a
// child under a time limit, so that a hang fails instead of blocking.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "program/match_loop.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeLimitMs = 5000;
const std::string kFailureLine = "Nepodarilo se zavest grafiku! Zkontrolujte, zda je u hry soubor EGAVGA.BGI.\n";
const std::string kReport = "Doba spusteni programu: ";

enum class Kind { FifoNoWriter, FifoSilentWriter, Folder, LinkToNothing, DevZero };

const char* Name(Kind kind) {
    switch (kind) {
        case Kind::FifoNoWriter: return "a FIFO with no writer";
        case Kind::FifoSilentWriter: return "a FIFO held open by a writer that never writes";
        case Kind::Folder: return "a folder";
        case Kind::LinkToNothing: return "a link to nothing";
        case Kind::DevZero: return "a link to /dev/zero";
    }
    return "";
}

struct End {
    bool hung;
    int code;
    std::string console;
};

class HostileFileTest : public PcTest {
protected:
    // Puts a file of that kind in place of name; a silent writer's end
    // stays open in writer_ until the case is over.
    void Make(const std::string& name, Kind kind) {
        const fs::path path = dir_ / name;
        fs::remove_all(path);
        switch (kind) {
            case Kind::FifoNoWriter: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
            case Kind::FifoSilentWriter:
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                writer_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                ASSERT_GE(writer_, 0);
                break;
            case Kind::Folder: fs::create_directory(path); break;
            case Kind::LinkToNothing: fs::create_symlink("gone", path); break;
            case Kind::DevZero: fs::create_symlink("/dev/zero", path); break;
        }
    }
    void TearDown() override {
        if (writer_ >= 0) ::close(writer_);
        PcTest::TearDown();
    }

    // The whole program in a child: sound on, a round, ESC there, ESC on the
    // settings screen and a key on the report, as far as it gets.
    static End Run() {
        int fds[2];
        if (pipe(fds) != 0) return {false, -2, "no pipe"};
        const pid_t child = fork();
        if (child == 0) {
            ::close(fds[0]);
            headless::Type("s\r\x1b\x1b ");
            const int code = ExitCode(RunMatchLoop);
            char out[512];
            const int n = std::snprintf(out, sizeof out, "%d\n%s", code, Console().c_str());
            _exit(::write(fds[1], out, static_cast<size_t>(std::min<int>(n, sizeof out - 1))) > 0 ? 0 : 1);
        }
        ::close(fds[1]);
        std::string told;
        pollfd in{fds[0], POLLIN, 0};
        bool hung = false;
        for (;;) {
            if (poll(&in, 1, kTimeLimitMs) != 1) {
                hung = true;
                break;
            }
            char chunk[256];
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n <= 0) break;
            told.append(chunk, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (hung) kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        if (hung) return {true, -1, ""};
        const size_t line = told.find('\n');
        if (line == std::string::npos) return {false, -2, "the child told nothing"};
        return {false, std::stoi(told.substr(0, line)), told.substr(line + 1)};
    }

    int writer_ = -1;
};

TEST_F(HostileFileTest, EveryKindOfFileEndsTheWayItShould) {
    std::vector<uint8_t> keys;
    for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
    const std::vector<uint8_t> tune{3, 0, 0xB8, 0x01, 0, 0, 0x70, 0x03};
    struct Case {
        const char* file;
        Kind kind;
        int code;
        std::string console;  // the whole output, or its start for the report
    };
    const std::string badKeys = "Runtime error 100 at 2A10:0020.\n";  // a file with no positions has no end to find
    const std::string badTune = "Runtime error 100 at 2A20:0030.\n";  // the count cannot be read
    const Case cases[] = {
        {"vusk.cfg", Kind::FifoNoWriter, 100, badKeys},
        {"vusk.cfg", Kind::FifoSilentWriter, 100, badKeys},
        {"vusk.cfg", Kind::Folder, 5, "Runtime error 005 at 2A10:0010.\n"},
        {"vusk.cfg", Kind::LinkToNothing, 2, "Runtime error 002 at 2A10:0010.\n"},
        {"vusk.cfg", Kind::DevZero, 0, kReport},  // an empty key file
        {"vusk.zsn", Kind::FifoNoWriter, 100, badTune},
        {"vusk.zsn", Kind::FifoSilentWriter, 100, badTune},
        {"vusk.zsn", Kind::Folder, 5, "Runtime error 005 at 2A20:0020.\n"},
        {"vusk.zsn", Kind::LinkToNothing, 2, "Runtime error 002 at 2A20:0020.\n"},
        {"vusk.zsn", Kind::DevZero, 0, kReport},  // a tune of no entries: silence
        {"EGAVGA.BGI", Kind::FifoNoWriter, 1, kFailureLine},
        {"EGAVGA.BGI", Kind::FifoSilentWriter, 1, kFailureLine},
        {"EGAVGA.BGI", Kind::Folder, 1, kFailureLine},
        {"EGAVGA.BGI", Kind::LinkToNothing, 1, kFailureLine},
        {"EGAVGA.BGI", Kind::DevZero, 1, kFailureLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + Name(c.kind));
        headless::Reset();
        ResetGameState();
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
        for (const char* name : {"EGAVGA.BGI", "vusk.cfg", "vusk.zsn"}) fs::remove_all(dir_ / name);
        fs::copy_file(fs::path(VUSK_GAME_DIR) / "EGAVGA.BGI", dir_ / "EGAVGA.BGI");
        WriteFile("vusk.cfg", keys);
        WriteFile("vusk.zsn", tune);
        Make(c.file, c.kind);
        const End end = Run();
        EXPECT_FALSE(end.hung) << "still running after " << kTimeLimitMs << " ms";
        if (end.hung) continue;
        EXPECT_EQ(end.code, c.code);
        if (c.code == 0) EXPECT_EQ(end.console.rfind(c.console, 0), 0u) << end.console;
        else EXPECT_EQ(end.console, c.console);
    }
}

}  // namespace
