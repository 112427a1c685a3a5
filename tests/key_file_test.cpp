/*
 * Saves and loads the sixteen steering keys through vusk.cfg and checks the bytes, the fields and
 * the runtime errors that result. Most tests fill the shared players records, call WriteKeyFile or
 * ReadKeyFile, and compare the file or the records with a known pattern. Two tests drive the
 * DosFile calls step by step, to stop a save half way or to interleave two of them. What would
 * spoil the test process itself, such as a lowered limit or a dropped user, happens in a forked
 * child, whose file changes the parent then inspects.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/key_file.hpp"
#include "platform/pc/dos_file.hpp"
#include "tests/pc_fixture.hpp"

namespace {

using Keys = std::array<uint8_t, 16>;

// The sixteen key fields in file order.
Keys KeyFields() {
    // Players count from 1 and take four bytes each, so player 2's left key is k[(2 - 1) * 4 + 2]
    // = k[6].
    Keys k{};
    for (int n = 1; n <= 4; ++n) {
        k[(n - 1) * 4 + 0] = players[n].keyUp;
        k[(n - 1) * 4 + 1] = players[n].keyDown;
        k[(n - 1) * 4 + 2] = players[n].keyLeft;
        k[(n - 1) * 4 + 3] = players[n].keyRight;
    }
    return k;
}

void SetKeyFields(const Keys& k) {
    for (int n = 1; n <= 4; ++n) {
        players[n].keyUp = k[(n - 1) * 4 + 0];
        players[n].keyDown = k[(n - 1) * 4 + 1];
        players[n].keyLeft = k[(n - 1) * 4 + 2];
        players[n].keyRight = k[(n - 1) * 4 + 3];
    }
}

std::vector<uint8_t> Bytes(const Keys& k) { return {k.begin(), k.end()}; }

class KeyFileTest : public PcTest {
protected:
    // Looks only at the top level of the folder. The set makes the comparison independent of the
    // order in which the directory is read.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.insert(entry.path().filename());
        return names;
    }
    // The test's directory can hold a file with no name (O_TMPFILE).
    bool UnnamedFiles() const {
        // O_TMPFILE fails where the file system lacks it, so opening one is the probe. The file
        // never gets a name and is gone at the close.
        const int fd = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }
};

// Any byte goes, equal codes of different players included.
constexpr Keys kOdd{0, 255, 27, 13, 72, 72, 32, 59, 1, 2, 128, 219, 'a', 'A', 0, 255};
// Sixteen different values, none of them among the 1 to 16 that the length test writes, so a field
// left untouched can be told from one that was read.
constexpr Keys kMarked{201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216};

TEST_F(KeyFileTest, KeyFileRoundTripsEveryByte) {
    SetKeyFields(kOdd);
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kOdd));
    // Cleared first, so that the values compared below can only come from the file.
    SetKeyFields({});
    ReadKeyFile();
    EXPECT_EQ(KeyFields(), kOdd);
}

TEST_F(KeyFileTest, ShortAndLongKeyFilesSetTheKeysTheyReach) {
    struct Case {
        size_t size;
        int playersSet;
    };
    // Past 16 bytes nothing more is read, whatever the length.
    for (const Case c : {Case{0, 0}, {4, 1}, {8, 2}, {12, 3}, {16, 4}, {18, 4}, {20, 4}, {64, 4}}) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> file(c.size);
        for (size_t i = 0; i < c.size; ++i) file[i] = static_cast<uint8_t>(i + 1);
        WriteFile("vusk.cfg", file);
        SetKeyFields(kMarked);
        EXPECT_EQ(ExitCode(ReadKeyFile), -1);
        const Keys k = KeyFields();
        for (size_t i = 0; i < 16; ++i) {
            // At size 8, fields 0 to 7 hold 1 to 8 and field 8 still holds its mark, 209. At size
            // 18 the last two bytes reach no field.
            EXPECT_EQ(k[i], i < size_t(c.playersSet) * 4 ? i + 1 : kMarked[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(Console(), "");
}

TEST_F(KeyFileTest, EmptyKeyFileBecomesSixteenBytesAtTheNextWrite) {
    WriteFile("vusk.cfg", {});
    SetKeyFields(kMarked);
    ReadKeyFile();
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kMarked));
}

TEST_F(KeyFileTest, KeyFileErrorsStopWithTheirNumbers) {
    // Six bytes: player 1, then player 2's up and down, then a read error.
    WriteFile("vusk.cfg", {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(ExitCode(ReadKeyFile), 100);
    EXPECT_EQ(Console(), "Runtime error 100 at 2A10:0050.\n");
    const Keys k = KeyFields();
    // The stop undoes nothing: player 1's four keys and player 2's first two stay as read. Index 6
    // is player 2's left key, the first one the file does not reach.
    EXPECT_EQ(std::vector<uint8_t>(k.begin(), k.begin() + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0}));

    headless::Reset();
    std::filesystem::remove(dir_ / "vusk.cfg");
    EXPECT_EQ(ExitCode(ReadKeyFile), 2);
    EXPECT_EQ(Console(), "Runtime error 002 at 2A10:0010.\n");
}

// Runs f in a child process after enter set its surroundings up there;
// gives the exit code f stopped with and what it wrote, or why the
// surroundings could not be had.
struct ChildOutcome {
    // Plain arrays, so that the whole record can cross the pipe as raw bytes. Its 324 bytes stay
    // below the size up to which a pipe write is atomic, so one write and one read are enough. An
    // empty skip means that f was run.
    char skip[160];
    int code;
    char console[160];
};

// Changes that enter and f make to memory, the limits or the user end with the child; only their
// changes to files reach the parent. When enter returns a reason, f is not called.
ChildOutcome InChild(const std::function<std::string()>& enter, const std::function<void()>& f) {
    int fds[2];
    ChildOutcome o{};
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe to the child";
        return o;
    }
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        ChildOutcome c{};
        std::snprintf(c.skip, sizeof c.skip, "%s", enter().c_str());
        if (c.skip[0] == '\0') {
            // Stays -1 when f returns without a halt, the value ExitCode gives for the same
            // outcome.
            c.code = -1;
            try {
                f();
            } catch (const headless::HaltException& halt) {
                c.code = halt.code;
            }
            std::snprintf(c.console, sizeof c.console, "%s", headless::ConsoleOutput().c_str());
        }
        // _exit leaves out the exit handlers and the flushing of buffers copied from the parent,
        // which could otherwise print the test output twice.
        _exit(::write(fds[1], &c, sizeof c) == static_cast<ssize_t>(sizeof c) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent has closed its own write end by now, so a child that dies without writing gives
    // an end of file here instead of an endless wait.
    const bool told = ::read(fds[0], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
    ::close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(told && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died, status " << status;
    return o;
}

constexpr uid_t kNobody = 65534;

// The folder given its mode, then an ordinary user, as the player is: root
// may write any file.
std::string BecomeOrdinaryUser(const std::filesystem::path& dir, mode_t dirMode) {
    // The mode has to change before the user does, since nobody would not own the folder.
    if (chmod(dir.c_str(), dirMode) != 0) return std::string("chmod: ") + std::strerror(errno);
    // The groups go before the user: after setuid the process no longer has the right to change
    // them. A run that is not root keeps its user.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        return std::string("dropping to nobody: ") + std::strerror(errno);
    return "";
}

TEST_F(KeyFileTest, TheSaveWritesInPlaceThroughLinksAndKeepsTheMode) {
    namespace fs = std::filesystem;
    fs::create_directory(dir_ / "elsewhere");
    WriteFile("elsewhere/keys", Bytes(kMarked));
    fs::create_symlink("elsewhere/keys", dir_ / "vusk.cfg");
    // A second name for the same inode: it shows the new bytes only if the save writes into the
    // existing file rather than putting another in its place.
    fs::create_hard_link(dir_ / "elsewhere/keys", dir_ / "elsewhere/keys-too");
    ASSERT_EQ(chmod((dir_ / "elsewhere/keys").c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(stat("vusk.cfg", &before), 0);
    SetKeyFields(kOdd);
    WriteKeyFile();
    EXPECT_TRUE(fs::is_symlink(dir_ / "vusk.cfg")) << "the link became a file of its own";
    for (const char* name : {"vusk.cfg", "elsewhere/keys", "elsewhere/keys-too"}) EXPECT_EQ(ReadFile(name), Bytes(kOdd)) << name;
    struct stat after {};
    ASSERT_EQ(stat("vusk.cfg", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    // The three are EGAVGA.BGI, the folder elsewhere and the link; what lies inside elsewhere is
    // not counted.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3) << "a file was made beside";
}

TEST_F(KeyFileTest, ALongerFileIsCutAndAMissingOneMade) {
    // Without a cut, 24 of the old bytes would remain after the sixteen new ones.
    std::vector<uint8_t> longer(40, 7);
    WriteFile("vusk.cfg", longer);
    SetKeyFields(kOdd);
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kOdd));

    std::filesystem::remove(dir_ / "vusk.cfg");
    SetKeyFields(kMarked);
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kMarked));
    EXPECT_EQ(Console(), "");
}

TEST_F(KeyFileTest, ALinkToNothingIsNotFollowedAtTheSave) {
    std::filesystem::create_symlink("gone/keys", dir_ / "vusk.cfg");
    // With the folder there, following the link could really make gone/keys, so the error below is
    // not owed to a missing folder.
    std::filesystem::create_directory(dir_ / "gone");
    SetKeyFields(kOdd);
    EXPECT_EQ(ExitCode(WriteKeyFile), 5);
    EXPECT_EQ(Console(), "Runtime error 005 at 2A10:0090.\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "gone/keys"));
    // The player's link stays as it was, and nothing is left beside it.
    EXPECT_EQ(std::filesystem::read_symlink(dir_ / "vusk.cfg"), "gone/keys");
    EXPECT_EQ(Names(), (std::set<std::string>{"EGAVGA.BGI", "gone", "vusk.cfg"}));
}

// A missing key file is made whole or not at all: a program killed while
// making it leaves none, and the next start plays with the defaults
// instead of sixteen zero keys.
TEST_F(KeyFileTest, ASaveKilledBeforeItsCloseLeavesNoKeyFile) {
    const CallSite site{0x2A10, 0x0090};
    // Each entry gets further than the one before: only created, 5 of 16 bytes written, and at
    // last everything but the Close. Even committed bytes must not show under the file's name
    // until then.
    const std::function<void(DosFile&)> steps[] = {
        [&](DosFile& f) { Create(f, site); },
        [&](DosFile& f) { Create(f, site); BlockWrite(f, kOdd.data(), 5, site); },
        [&](DosFile& f) { Create(f, site); BlockWrite(f, kOdd.data(), 16, site); Truncate(f, site); CommitFile(f, site); },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const pid_t child = fork();
        if (child == 0) {
            DosFile f;
            Assign(f, "vusk.cfg");
            // Then killed: no Close, no exit procedure.
            _exit(ExitCode([&] { steps[i](f); }) == -1 ? 0 : 1);
        }
        // Starts at a value that does not read as a normal exit, so a failed waitpid cannot pass
        // for success.
        int status = 1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // symlink_status does not follow links, so even a dangling link under this name would
        // count as something left behind.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / "vusk.cfg")));
        // Where the file system keeps a file unnamed, nothing is left at all.
        if (UnnamedFiles()) {
            EXPECT_EQ(Names(), std::set<std::string>{"EGAVGA.BGI"});
        }
    }
}

TEST_F(KeyFileTest, TwoSavesOfAMissingKeyFileBothSucceedAndTheLaterWins) {
    struct Case {
        const char* what;
        // Capitals are steps of the first file, which saves kMarked, and small letters those of
        // the second, which saves kOdd; X is the close. In "CcWwxX" the first file closes last, so
        // kMarked is expected.
        const char* order;  // a/b: create, write and close, in this order
        const Keys& saved;
    };
    const Case cases[] = {
        {"both create, the first closes first", "CcWwXx", kOdd},
        {"both create, the second closes first", "CcWwxX", kMarked},
        {"the second creates after the first closed", "CWXcwx", kOdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        std::filesystem::remove(dir_ / "vusk.cfg");
        DosFile first, second;
        Assign(first, "vusk.cfg");
        Assign(second, "vusk.cfg");
        const int code = ExitCode([&] {
            for (const char* step = c.order; *step; ++step) {
                DosFile& f = std::isupper(*step) ? first : second;
                const Keys& keys = std::isupper(*step) ? kMarked : kOdd;
                const CallSite site{0x2A10, 0x0090};
                switch (std::toupper(*step)) {
                    case 'C': Create(f, site); break;
                    case 'W': BlockWrite(f, keys.data(), keys.size(), site); CommitFile(f, site); break;
                    default: Close(f, site);
                }
            }
        });
        EXPECT_EQ(code, -1);
        EXPECT_EQ(Console(), "");
        EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(c.saved));
        // Whichever file closes first, neither may leave a helper file in the folder.
        EXPECT_EQ(Names(), (std::set<std::string>{"EGAVGA.BGI", "vusk.cfg"}));
    }
}

TEST_F(KeyFileTest, AFileSizeLimitOf0StopsTheSaveWith101AndKeepsTheOldBytes) {
    WriteFile("vusk.cfg", Bytes(kMarked));
    SetKeyFields(kOdd);
    const ChildOutcome o = InChild(
        [] {
            // Linux answers a write past this limit with SIGXFSZ, which by default ends the
            // process, so getting 101 also shows that the signal did not kill the program. The
            // limit does not apply to pipes, so the child can still report.
            const rlimit limit{0, 0};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : std::string("setrlimit");
        },
        WriteKeyFile);
    ASSERT_STREQ(o.skip, "");
    EXPECT_EQ(o.code, 101);
    EXPECT_STREQ(o.console, "Runtime error 101 at 2A10:00A0.\n");
    // The old bytes survive only if the file is not emptied before the first write.
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kMarked));
    // With room again the next save completes.
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kOdd));
}

TEST_F(KeyFileTest, AsAnOrdinaryUser) {
    struct Case {
        const char* what;
        mode_t fileMode;
        mode_t dirMode;
        int code;
        const char* console;
        const Keys& saved;
    };
    // A file the player may write is saved even where no new file may be made.
    const Case cases[] = {
        {"a read-only key file", 0444, 0777, 5, "Runtime error 005 at 2A10:0080.\n", kMarked},
        {"a writable key file in a read-only folder", 0666, 0555, -1, "", kOdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        // The case before may have left a read-only file, which an ordinary user could not open
        // for writing again.
        std::filesystem::remove(dir_ / "vusk.cfg");
        WriteFile("vusk.cfg", Bytes(kMarked));
        ASSERT_EQ(chmod((dir_ / "vusk.cfg").c_str(), c.fileMode), 0);
        SetKeyFields(kOdd);
        const std::filesystem::path dir = dir_;
        const ChildOutcome o = InChild(
            [&] {
                std::string why = BecomeOrdinaryUser(dir, c.dirMode);
                // A user who may write anything (a capability) is no test of these.
                if (why.empty() && (access((dir / "vusk.cfg").c_str(), W_OK) == 0) != ((c.fileMode & 0200) != 0))
                    why = "this user may write a read-only file";
                if (why.empty() && (access(dir.c_str(), W_OK) == 0) != ((c.dirMode & 0200) != 0))
                    why = "this user may write a read-only folder";
                return why;
            },
            WriteKeyFile);
        // Done before any check can leave the loop, because a folder left at 0555 would keep an
        // ordinary user from removing the files in it.
        ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
        // Skipping returns from the whole test, so the cases after this one are not run either.
        if (o.skip[0] != '\0') GTEST_SKIP() << o.skip;
        EXPECT_EQ(o.code, c.code);
        EXPECT_STREQ(o.console, c.console);
        EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(c.saved));
    }
}

}  // namespace
