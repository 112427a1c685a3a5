// The whole program against faults of its surroundings: a full disk or a
// file-size limit when the key file is saved, key and tune files that may
// not be written.
// Each runs in a child process, which may shrink its disk or drop its user.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program/match_loop.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// Keys that are not the defaults, so a save of the defaults shows.
const std::vector<uint8_t> kOldKeys{'w', 's', 'a', 'd', 'i', 'k', 'j', 'l', 't', 'g', 'f', 'h', 'q', 'e', 'r', 'y'};
const std::vector<uint8_t> kTune{3, 0, 0xB8, 0x01, 0, 0, 0x70, 0x03};

// What the child saw, passed back through a pipe.
struct Outcome {
    char skip[200];  // why the fault could not be set up here; empty when it could
    int code;        // the program's exit code, -1 when it returned, -2 on a test error
    bool vectorBack;
    bool speakerOn;
    char console[200];
    uint8_t keyFile[64];
    int keyFileSize;
};

template <size_t N>
void Copy(char (&to)[N], const std::string& from) {
    std::snprintf(to, N, "%s", from.c_str());
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// A mount namespace of our own, as root or, failing that, as root of a new
// user namespace; mounts made in it vanish with the child.
std::string OwnMountNamespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Errno("no mount namespace (unshare)");
        if (!WriteAll("/proc/self/setgroups", "deny") ||
            !WriteAll("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteAll("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "no user namespace mapping";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Errno("mount --make-rprivate /");
    return "";
}

// Fills the current directory's file system to the last block.
std::string FillDisk() {
    const int fd = ::open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return Errno("filler");
    const std::vector<char> block(4096, 'x');
    for (;;) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n > 0) continue;
        const int error = errno;
        ::close(fd);
        if (n < 0 && error == ENOSPC) break;
        return "the filler stopped without a full disk";
    }
    // Even a single byte must find no room now.
    const int probe = ::open("probe", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool room = probe >= 0 && ::write(probe, "x", 1) == 1;
    if (probe >= 0) ::close(probe);
    ::unlink("probe");
    return room ? "the disk still has room" : "";
}

class FaultTest : public PcTest {
protected:
    // Fresh files, without the modes and owners an earlier case gave them.
    void GameFiles() {
        fs::remove(dir_ / "vusk.cfg");
        fs::remove(dir_ / "vusk.zsn");
        WriteFile("vusk.cfg", kOldKeys);
        WriteFile("vusk.zsn", kTune);
    }

    // Runs the program in a child after `enter` set the fault up there.
    static Outcome RunFaulty(const std::function<std::string()>& enter) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            Outcome o{};
            Copy(o.skip, enter());
            if (o.skip[0] == '\0') {
                // A program that does not stop where it should ends by a break
                // in its first round, or at the latest by the alarm.
                headless::BreakAt(headless::Now() + 10 * headless::kSecond);
                alarm(60);
                try {
                    o.code = ExitCode(RunMatchLoop);
                } catch (const std::exception& e) {
                    o.code = -2;
                    Copy(o.console, e.what());
                }
                o.vectorBack = GetIntVec(kTimerVector) == &DefaultTimerHandler;
                o.speakerOn = SpeakerOn();
                if (o.code != -2) Copy(o.console, Console());
                std::ifstream in("vusk.cfg", std::ios::binary);
                in.read(reinterpret_cast<char*>(o.keyFile), sizeof o.keyFile);
                o.keyFileSize = static_cast<int>(in.gcount());
            }
            const bool sent = ::write(pipeFds[1], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
            _exit(sent ? 0 : 1);
        }
        ::close(pipeFds[1]);
        Outcome o{};
        size_t got = 0;
        while (got < sizeof o) {
            const ssize_t n = ::read(pipeFds[0], reinterpret_cast<char*>(&o) + got, sizeof o - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ::close(pipeFds[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died, status " << status;
        EXPECT_EQ(got, sizeof o) << "the child told nothing";
        return o;
    }

    static std::vector<uint8_t> KeyFileOf(const Outcome& o) {
        return {o.keyFile, o.keyFile + std::max(0, o.keyFileSize)};
    }
};

std::vector<uint8_t> DefaultKeys() {
    std::vector<uint8_t> keys;
    for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
    return keys;
}

// A settings screen that takes the default keys, turns sound on and starts:
// the tune is hooked when the key file is saved.
void DefaultKeysSoundOnAndStart() { headless::Type("ds\r"); }

// A program that saved its keys plays its first round, where the break of
// RunFaulty ends it.
constexpr int kPlayedOn = 255;

// Disks on which a save through a second file and a rename fails: the
// in-place save needs no new block and no new name.
TEST_F(FaultTest, TheKeyFileSaveWorksOnAFullDiskAndOnABindMountedFile) {
    struct Disk {
        const char* what;
        std::function<std::string(const fs::path&)> enter;  // run in the child
    };
    const Disk disks[] = {
        {"a full tmpfs",
         [](const fs::path& dir) {
             std::string why = OwnMountNamespace();
             if (!why.empty()) return why;
             const fs::path disk = dir / "disk";
             fs::create_directory(disk);
             if (mount("vusk-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
                 return Errno("mount tmpfs");
             for (const char* name : {"EGAVGA.BGI", "vusk.cfg", "vusk.zsn"}) fs::copy_file(dir / name, disk / name);
             fs::current_path(disk);
             return FillDisk();
         }},
        {"a bind-mounted key file",
         [](const fs::path& dir) {
             std::string why = OwnMountNamespace();
             if (!why.empty()) return why;
             fs::copy_file(dir / "vusk.cfg", dir / "mounted.cfg");
             if (mount((dir / "mounted.cfg").c_str(), (dir / "vusk.cfg").c_str(), nullptr, MS_BIND, nullptr) != 0)
                 return Errno("mount --bind");
             return std::string();
         }},
    };
    for (const Disk& disk : disks) {
        SCOPED_TRACE(disk.what);
        headless::Reset();
        ResetGameState();
        GameFiles();
        DefaultKeysSoundOnAndStart();
        const fs::path dir = dir_;
        const Outcome o = RunFaulty([&] { return disk.enter(dir); });
        if (o.skip[0] != '\0') GTEST_SKIP() << disk.what << " needs mount rights: " << o.skip;
        EXPECT_EQ(o.code, kPlayedOn);
        EXPECT_STREQ(o.console, "^C\n");
        EXPECT_EQ(KeyFileOf(o), DefaultKeys());
    }
}

TEST_F(FaultTest, AFileSizeLimitOf0StopsTheSaveWith101AndKeepsTheOldKeys) {
    GameFiles();
    DefaultKeysSoundOnAndStart();
    const Outcome o = RunFaulty([] {
        const rlimit limit{0, 0};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : Errno("setrlimit");
    });
    ASSERT_STREQ(o.skip, "");
    EXPECT_EQ(o.code, 101);
    EXPECT_STREQ(o.console, "Runtime error 101 at 2A10:00A0.\n");
    EXPECT_EQ(KeyFileOf(o), kOldKeys);
    EXPECT_TRUE(o.vectorBack) << "the tune player stayed hooked";
    EXPECT_FALSE(o.speakerOn);
}

TEST_F(FaultTest, ReadOnlyKeyAndTuneFilesStopWith5) {
    struct Case {
        const char* what;
        const char* readOnly;
        const char* keys;
        const char* report;
    };
    const Case cases[] = {
        {"read-only key file", "vusk.cfg", "", "Runtime error 005 at 2A10:0010.\n"},
        {"read-only tune file", "vusk.zsn", "s\r", "Runtime error 005 at 2A20:0020.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        ResetGameState();
        GameFiles();
        headless::Type(c.keys);
        const fs::path dir = dir_;
        const Outcome o = RunFaulty([&]() -> std::string {
            // Root opens any file for writing: drop to an ordinary user first,
            // who owns what must stay writable but not the read-only file.
            if (chmod((dir / c.readOnly).c_str(), 0444) != 0) return Errno("chmod 0444");
            if (geteuid() == 0) {
                if (chmod(dir.c_str(), 0755) != 0) return Errno("chmod dir");
                for (const char* name : {"EGAVGA.BGI", "vusk.cfg", "vusk.zsn"})
                    if (std::strcmp(name, c.readOnly) != 0 && chown((dir / name).c_str(), kNobody, kNobody) != 0)
                        return Errno("chown");
                if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                    return Errno("dropping to nobody");
            }
            const int fd = ::open((dir / c.readOnly).c_str(), O_RDWR);
            if (fd >= 0) {
                ::close(fd);
                return "a read-only file still opens for writing here";
            }
            return "";
        });
        if (o.skip[0] != '\0') GTEST_SKIP() << c.what << ": " << o.skip;
        EXPECT_EQ(o.code, 5);
        EXPECT_STREQ(o.console, c.report);
        EXPECT_EQ(KeyFileOf(o), kOldKeys);  // never written: the stop comes first
        EXPECT_TRUE(o.vectorBack);
        EXPECT_FALSE(o.speakerOn);
    }
}

}  // namespace
