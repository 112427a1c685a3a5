#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <vector>

#include "files/key_file.hpp"
#include "tests/pc_fixture.hpp"

namespace {

using Keys = std::array<uint8_t, 16>;

// The sixteen key fields in file order.
Keys KeyFields() {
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

class KeyFileTest : public PcTest {};

// Any byte goes, equal codes of different players included.
constexpr Keys kOdd{0, 255, 27, 13, 72, 72, 32, 59, 1, 2, 128, 219, 'a', 'A', 0, 255};
constexpr Keys kMarked{201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216};

TEST_F(KeyFileTest, KeyFileRoundTripsEveryByte) {
    SetKeyFields(kOdd);
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kOdd));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "vusk.cfg.new"));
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
    EXPECT_EQ(std::vector<uint8_t>(k.begin(), k.begin() + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0}));

    headless::Reset();
    std::filesystem::remove(dir_ / "vusk.cfg");
    EXPECT_EQ(ExitCode(ReadKeyFile), 2);
    EXPECT_EQ(Console(), "Runtime error 002 at 2A10:0010.\n");
}

TEST_F(KeyFileTest, FailedKeyFileCreateLeavesTheOldFileWhole) {
    WriteFile("vusk.cfg", Bytes(kMarked));
    std::filesystem::create_directory(dir_ / "vusk.cfg.new");
    SetKeyFields(kOdd);
    EXPECT_EQ(ExitCode(WriteKeyFile), 5);
    EXPECT_EQ(Console(), "Runtime error 005 at 2A10:0080.\n");
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kMarked));
}

TEST_F(KeyFileTest, FullDiskWhileWritingLeavesTheOldFileWhole) {
    WriteFile("vusk.cfg", Bytes(kMarked));
    SetKeyFields(kOdd);
    // In a child with room for 8 bytes a file, as on a nearly full disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(ExitCode(WriteKeyFile) & 0xFF);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kMarked));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "vusk.cfg.new"));  // no half file left

    // The next save, with room again, completes.
    WriteKeyFile();
    EXPECT_EQ(ReadFile("vusk.cfg"), Bytes(kOdd));
}

}  // namespace
