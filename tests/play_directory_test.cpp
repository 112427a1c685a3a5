// Where the program plays: the installed tree is recognised by where the
// program lies, and the player's directory is made and seeded without
// touching the player's keys.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program/play_directory.hpp"

namespace fs = std::filesystem;

namespace {

// Each test gets a throwaway root under /tmp with an installed tree in it, usr/bin and
// usr/share/vusk, whose three files hold the texts that a seeding must reproduce. Seed calls
// SeedPlayerDirectory in this process, SeedAtOnce does so in forked ones, and the tests compare
// the player's files with the installed ones byte by byte. HOME and XDG_DATA_HOME are saved before
// each test and put back after it; a test that changes another variable has to restore that one
// itself.
class PlayDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vusk-play-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        data_ = root_ / "usr/share/vusk";
        fs::create_directories(data_);
        fs::create_directories(root_ / "usr/bin");
        Write(data_ / "EGAVGA.BGI", "driver v2");
        Write(data_ / "vusk.zsn", "tune v2");
        Write(data_ / "vusk.cfg", "default keys....");
        Save("XDG_DATA_HOME", xdg_);
        Save("HOME", home_);
    }
    void TearDown() override {
        Restore("XDG_DATA_HOME", xdg_);
        Restore("HOME", home_);
        fs::remove_all(root_);
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so a missing copy shows as a mismatch
    // with the installed text.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // An unset variable leaves the optional empty, which tells Restore to unset it again; a
    // variable that is set but empty is kept apart from that.
    static void Save(const char* name, std::optional<std::string>& into) {
        if (const char* v = getenv(name)) into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    std::string Seed(const fs::path& player) { return SeedPlayerDirectory(data_.string(), player.string()); }
    // Seeds from `count` processes let go at once, each within a time limit;
    // what each said, or why it did not say.
    std::vector<std::string> SeedAtOnce(const fs::path& player, int count) {
        // The starting gate: no byte is ever written to this pipe. The children block on reading
        // it until the last write end is closed, and the end of file then wakes them together.
        int go[2];
        if (pipe(go) != 0) return {"no pipe"};
        std::vector<std::pair<pid_t, int>> children;
        for (int i = 0; i < count; ++i) {
            int said[2];
            if (pipe(said) != 0) return {"no pipe"};
            const pid_t child = fork();
            if (child == 0) {
                // SIGALRM ends a child that is still busy after five seconds, so a hang is
                // reported as "died of ..." and does not stall the test run.
                alarm(5);
                char wait;
                ::close(go[1]);
                // Returns 0 at the end of file. The child had to close its own copy of the write
                // end first, or it would hold the gate shut for itself and the others.
                [[maybe_unused]] const ssize_t g = read(go[0], &wait, 1);
                const std::string why = Seed(player);
                // _exit skips the exit handlers and stdio buffers inherited from the test process.
                // An empty message is a complete write of 0 bytes, so success also exits with 0.
                _exit(::write(said[1], why.data(), why.size()) == static_cast<ssize_t>(why.size()) ? 0 : 1);
            }
            ::close(said[1]);
            // The parent's write end is closed before the next fork, so this child holds the only
            // one and the read below ends even if the child dies without a word.
            children.emplace_back(child, said[0]);
        }
        ::close(go[0]);
        ::close(go[1]);  // and they all go
        std::vector<std::string> outcomes;
        for (const auto& [child, said] : children) {
            char text[512];
            const ssize_t n = read(said, text, sizeof text);
            ::close(said);
            int status = 0;
            waitpid(child, &status, 0);
            // Reading nothing can mean success or a silent death, and only the exit status tells
            // them apart. A failed read gives -1, which is raised to 0 before it serves as a
            // length.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) outcomes.emplace_back(text, static_cast<size_t>(std::max<ssize_t>(n, 0)));
            else outcomes.push_back(WIFSIGNALED(status) ? std::string("died of ") + strsignal(WTERMSIG(status)) : "failed");
        }
        return outcomes;
    }

    fs::path root_, data_;
    std::optional<std::string> xdg_, home_;
};

TEST_F(PlayDirectoryTest, InstalledTreeIsKnownByTheProgramsDirectory) {
    EXPECT_EQ(fs::path(InstalledDataDirectory((root_ / "usr/bin").string())), root_ / "usr/bin/../share/vusk");
    // The directory has to exist: the system resolves usr/games/.. only through a real usr/games.
    fs::create_directories(root_ / "usr/games");
    EXPECT_EQ(fs::path(InstalledDataDirectory((root_ / "usr/games").string())), root_ / "usr/games/../share/vusk");
    // The build tree: the program lies beside its files, not in bin/.
    fs::create_directories(root_ / "build/game");
    // The data directory and its driver are in the right place here, so only the name of the
    // program's directory can rule this tree out.
    fs::create_directories(root_ / "build/share/vusk");
    Write(root_ / "build/share/vusk/EGAVGA.BGI", "driver");
    EXPECT_EQ(InstalledDataDirectory((root_ / "build/game").string()), "");
    // A bin/ without the installed driver file beside it.
    fs::create_directories(root_ / "opt/bin");
    EXPECT_EQ(InstalledDataDirectory((root_ / "opt/bin").string()), "");
}

TEST_F(PlayDirectoryTest, PlayerDirectoryFollowsXdgDataHome) {
    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(PlayerDirectory(), "/data/home/vusk");
    // A relative XDG_DATA_HOME is ignored, as is an empty one.
    for (const char* ignored : {"relative/data", ""}) {
        setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(PlayerDirectory(), "/home/player/.local/share/vusk") << "XDG_DATA_HOME=" << ignored;
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(PlayerDirectory(), "/home/player/.local/share/vusk");
}

TEST_F(PlayDirectoryTest, FirstStartMakesAndSeedsThePrivateDirectory) {
    const fs::path player = root_ / "home/.local/share/vusk";
    ASSERT_EQ(Seed(player), "");
    for (const char* name : {"EGAVGA.BGI", "vusk.zsn", "vusk.cfg"}) {
        EXPECT_EQ(Read(player / name), Read(data_ / name)) << name;
        // The game rewrites its key file: the copies are the player's to write.
        EXPECT_EQ(access((player / name).c_str(), W_OK), 0) << name;
    }
    // The mask leaves out the set-id and sticky bits, which a new directory can inherit from its
    // parent. The parents made on the way must be private too, not just the last directory.
    EXPECT_EQ(fs::status(player).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(root_ / "home/.local").permissions() & fs::perms::all, fs::perms::owner_all);
    // Only the three files: no copy left half made.
    EXPECT_EQ(std::distance(fs::directory_iterator(player), fs::directory_iterator()), 3);
}

// The old and new texts have equal lengths (9 bytes for the driver, 7 for the tune), and the
// player's files are written after the installed ones. Neither size nor a newer time may therefore
// keep an old file; the contents decide. The key file differs as well, yet stays as it is.
TEST_F(PlayDirectoryTest, KeysStayAndOlderFilesAreReplaced) {
    const fs::path player = root_ / "player";
    fs::create_directories(player);
    Write(player / "vusk.cfg", "the player's own");
    Write(player / "EGAVGA.BGI", "driver v1");
    Write(player / "vusk.zsn", "tune v1");
    ASSERT_EQ(Seed(player), "");
    EXPECT_EQ(Read(player / "vusk.cfg"), "the player's own");
    EXPECT_EQ(Read(player / "EGAVGA.BGI"), "driver v2");
    EXPECT_EQ(Read(player / "vusk.zsn"), "tune v2");
    EXPECT_EQ(std::distance(fs::directory_iterator(player), fs::directory_iterator()), 3);
}

TEST_F(PlayDirectoryTest, FailuresNameWhatAndWhy) {
    // A file where a directory should be.
    Write(root_ / "taken", "");
    // The parent in this path is a plain file, so the system's reason is "Not a directory".
    EXPECT_EQ(Seed(root_ / "taken/vusk"), "cannot make " + (root_ / "taken/vusk").string() + ": Not a directory");
    // An installed file that is missing.
    fs::remove(data_ / "vusk.zsn");
    const fs::path player = root_ / "player";
    EXPECT_EQ(Seed(player), "cannot copy " + (data_ / "vusk.zsn").string() + " to " + (player / "vusk.zsn").string() +
                                ": No such file or directory");
    EXPECT_FALSE(fs::exists(player / "vusk.zsn"));
}

TEST_F(PlayDirectoryTest, PicturesGoToTheDesktopsPicturesFolder) {
    // The fixture does not look after XDG_CONFIG_HOME, so this test saves it here and restores it
    // at its end.
    std::optional<std::string> config;
    Save("XDG_CONFIG_HOME", config);
    const fs::path home = root_ / "home";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    struct Case {
        const char* dirs;  // user-dirs.dirs, nullptr for none
        std::string expected;
    } cases[] = {
        {nullptr, home.string() + "/Pictures/vusk"},
        {"# written by the desktop\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home.string() + "/Bilder/vusk"},
        {"XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots/vusk"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", home.string() + "/vusk"},
        // A relative folder, or one the desktop would expand further, is not ours to guess.
        {"XDG_PICTURES_DIR=\"shots\"\n", home.string() + "/Pictures/vusk"},
        {"XDG_PICTURES_DIR=\"$HOME/a\\\"b\"\n", home.string() + "/Pictures/vusk"},
    };
    for (const Case& c : cases) {
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.dirs) Write(home / ".config/user-dirs.dirs", c.dirs);
        EXPECT_EQ(PlayerPicturesDirectory(), c.expected) << (c.dirs ? c.dirs : "no user-dirs.dirs");
    }
    // A FIFO in the file's place is never waited on.
    fs::remove_all(home);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // call runs in the test process itself, without the time limit of SeedAtOnce.
    fs::create_directories(home / ".config");
    ASSERT_EQ(mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(PlayerPicturesDirectory(), home.string() + "/Pictures/vusk");
    // XDG_CONFIG_HOME names where the desktop keeps the file.
    fs::create_directories(root_ / "config");
    // The FIFO still lies under the home directory, so this answer can only come from the new
    // place, while $HOME in the file still means HOME.
    Write(root_ / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Obrazky\"\n");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    EXPECT_EQ(PlayerPicturesDirectory(), home.string() + "/Obrazky/vusk");
    Restore("XDG_CONFIG_HOME", config);
}

TEST_F(PlayDirectoryTest, WhatIsNotARegularCopyIsReplacedWithoutWaitingOrWritingThroughIt) {
    // The launcher must neither hang on a FIFO nor read a device without end.
    fs::create_directories(root_ / "elsewhere");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    // Two of these defeat a plain comparison of contents: the link to the same bytes matches but
    // must still become a regular file, and the longer file begins with the installed text, so a
    // comparison that stopped after 9 bytes would accept it.
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"a link to a file of its own", [&](const fs::path& p) {
             Write(root_ / "elsewhere/mine", "driver v1");
             fs::create_symlink(root_ / "elsewhere/mine", p);
         }},
        {"a link to the same bytes", [&](const fs::path& p) {
             Write(root_ / "elsewhere/mine", "driver v2");
             fs::create_symlink(root_ / "elsewhere/mine", p);
         }},
        {"a longer file", [](const fs::path& p) { Write(p, "driver v2 and more"); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path player = root_ / "player";
        fs::remove_all(player);
        fs::create_directories(player);
        c.make(player / "EGAVGA.BGI");
        const std::string before = fs::exists(root_ / "elsewhere/mine") ? Read(root_ / "elsewhere/mine") : "";
        // Even a single seeding goes through a child process, for the sake of its time limit.
        const std::vector<std::string> said = SeedAtOnce(player, 1);
        const bool folder = std::string(c.what) == "a folder";
        // A folder cannot be replaced in one step: it is named, not waited on.
        EXPECT_EQ(said.at(0), folder ? "cannot copy " + (data_ / "EGAVGA.BGI").string() + " to " +
                                           (player / "EGAVGA.BGI").string() + ": Is a directory"
                                     : "");
        // symlink_status looks at the entry itself and not at a link's target. The check comes
        // before Read, which would block on a leftover FIFO and never finish on /dev/zero.
        if (!folder && !fs::is_regular_file(fs::symlink_status(player / "EGAVGA.BGI"))) {
            ADD_FAILURE() << "EGAVGA.BGI is not a regular file";
        } else if (!folder) {
            EXPECT_EQ(Read(player / "EGAVGA.BGI"), "driver v2");
            EXPECT_EQ(std::distance(fs::directory_iterator(player), fs::directory_iterator()), 3);
        }
        if (!before.empty()) {
            EXPECT_EQ(Read(root_ / "elsewhere/mine"), before) << "written through the link";
        }
        fs::remove(root_ / "elsewhere/mine");
    }
}

TEST_F(PlayDirectoryTest, TwoLaunchersAtOnceBothSeedAWholeDirectory) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const fs::path player = root_ / ("player" + std::to_string(round));
        // Even rounds start with no directory, so both processes race to make it as well. Odd
        // rounds hold two old files and no key file, so replacing and first copying meet in one
        // run.
        if (round % 2 == 1) {
            // An update: both find older files to replace.
            fs::create_directories(player);
            Write(player / "EGAVGA.BGI", "driver v1");
            Write(player / "vusk.zsn", "tune v1");
        }
        for (const std::string& said : SeedAtOnce(player, 2)) EXPECT_EQ(said, "");
        for (const char* name : {"EGAVGA.BGI", "vusk.zsn", "vusk.cfg"}) EXPECT_EQ(Read(player / name), Read(data_ / name)) << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(player), fs::directory_iterator()), 3) << "a copy left half made";
    }
}

}  // namespace
