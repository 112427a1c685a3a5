// Where the program plays: the installed tree is recognised by where the
// program lies, and the player's directory is made and seeded without
// touching the player's keys.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "program/play_directory.hpp"

namespace fs = std::filesystem;

namespace {

class PlayDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Save(const char* name, std::optional<std::string>& into) {
        if (const char* v = getenv(name)) into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    std::string Seed(const fs::path& player) { return SeedPlayerDirectory(data_.string(), player.string()); }

    fs::path root_, data_;
    std::optional<std::string> xdg_, home_;
};

TEST_F(PlayDirectoryTest, InstalledTreeIsKnownByTheProgramsDirectory) {
    EXPECT_EQ(fs::path(InstalledDataDirectory((root_ / "usr/bin").string())), root_ / "usr/bin/../share/vusk");
    fs::create_directories(root_ / "usr/games");
    EXPECT_EQ(fs::path(InstalledDataDirectory((root_ / "usr/games").string())), root_ / "usr/games/../share/vusk");
    // The build tree: the program lies beside its files, not in bin/.
    fs::create_directories(root_ / "build/game");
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
    EXPECT_EQ(fs::status(player).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(root_ / "home/.local").permissions() & fs::perms::all, fs::perms::owner_all);
    // Only the three files: no copy left half made.
    EXPECT_EQ(std::distance(fs::directory_iterator(player), fs::directory_iterator()), 3);
}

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
    EXPECT_EQ(Seed(root_ / "taken/vusk"), "cannot make " + (root_ / "taken/vusk").string() + ": Not a directory");
    // An installed file that is missing.
    fs::remove(data_ / "vusk.zsn");
    const fs::path player = root_ / "player";
    EXPECT_EQ(Seed(player), "cannot copy " + (data_ / "vusk.zsn").string() + " to " + (player / "vusk.zsn").string() +
                                ": No such file or directory");
    EXPECT_FALSE(fs::exists(player / "vusk.zsn"));
}

TEST_F(PlayDirectoryTest, PicturesGoToTheDesktopsPicturesFolder) {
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
    // XDG_CONFIG_HOME names where the desktop keeps the file.
    fs::create_directories(root_ / "config");
    Write(root_ / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Obrazky\"\n");
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    EXPECT_EQ(PlayerPicturesDirectory(), home.string() + "/Obrazky/vusk");
    Restore("XDG_CONFIG_HOME", config);
}

}  // namespace
