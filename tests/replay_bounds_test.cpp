// Replays crafted to cost the most that a good checksum allows: each ends in
// bounded time and memory with its lines, and a video never replaces a file
// nor leaves one half made.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "record/recorder.hpp"
#include "record/tape.hpp"
#include "program/match_loop.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/sanitized.hpp"
#include "tests/shell.hpp"


namespace {

using tape::Record;

// A replay file of these records, in checksummed blocks as the recorder writes them.
std::vector<uint8_t> Encode(const std::vector<Record>& records) {
    // The 300 bytes are scratch space, cut down to the length that EncodeHeader returns.
    std::vector<uint8_t> file(300);
    uint32_t crc = 0;
    file.resize(tape::EncodeHeader(file.data(), file.size(), crc));
    std::vector<uint8_t> block;
    // Closes a block: its length in four bytes, lowest first, then the records, then a checksum in
    // the same byte order. A length of 0x10203 is stored as 03 02 01 00. The checksum covers
    // length and records and continues from the previous block's, so the blocks cannot be swapped
    // or encoded separately.
    auto flush = [&] {
        if (block.empty()) return;
        const size_t at = file.size();
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(block.size() >> (8 * i)));
        file.insert(file.end(), block.begin(), block.end());
        crc = Crc32(crc, file.data() + at, 4 + block.size());
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        block.clear();
    };
    // The state is kept across blocks: a record is encoded against those before it even where a
    // new block begins.
    tape::DeltaState state;
    for (const Record& r : records) {
        const size_t at = block.size();
        block.resize(at + tape::kMaxRecord + r.bytes.size());
        block.resize(at + tape::EncodeRecord(block.data() + at,
                                             {r.call, r.kind, r.value, r.hash, r.bytes.data(), r.bytes.size()}, state));
        // Tested only after a whole record is in, so a block may run past 65536 bytes but no
        // record is split between two.
        if (block.size() >= 65536) flush();
    }
    flush();
    return file;
}

const std::string kProgram = std::string(VUSK_GAME_DIR) + "/vusk-replay";

// The tests start from a real recording made in this process, alter it with Craft and hand the
// file to the separate replay program, judging it by exit code, printed lines and the files it
// leaves.
class ReplayBoundsTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        setenv("VUSK_NO_DIALOG", "1", 1);
        for (const char* name : {"vusk.cfg", "vusk.zsn"})
            std::filesystem::copy_file(std::filesystem::path(VUSK_GAME_DIR) / name, dir_ / name);
    }
    void TearDown() override {
        recorder::Stop();
        PcTest::TearDown();
    }
    // A real recording up to its first page, the settings screen.
    std::vector<Record> FirstPage() {
        // Both keys, Escape and a space, are queued before the loop runs, since nobody types
        // during it. ExitCode catches the halt that ends the game; its code does not matter here.
        headless::Type("\x1b ");
        EXPECT_TRUE(recorder::Start((dir_ / "real.vrp").string()));
        ExitCode([] { RunMatchLoop(); });
        const std::vector<uint8_t> bytes = ReadFile("real.vrp");
        tape::Tape tape;
        EXPECT_EQ(tape::Read(bytes.data(), bytes.size(), tape), "");
        std::vector<Record> records;
        for (Record& r : tape.records) {
            records.push_back(r);
            if (r.kind == tape::kPage) break;
        }
        return records;
    }
    // The first page, then time going on at `calls` more calls by `frames`.
    std::string Craft(const char* name, uint64_t calls, int64_t frames) {
        std::vector<Record> records = FirstPage();
        // The record's call is counted from the page, so `calls` is exactly the gap between the
        // last two records.
        records.push_back({records.back().call + calls, tape::kFrames, frames, 0, {}});
        WriteFile(name, Encode(records));
        return (dir_ / name).string();
    }
    std::string Run(const std::string& args) { return kProgram + " " + args + " 2>&1"; }
};

TEST_F(ReplayBoundsTest, TheMostCallsBetweenRecordsPlayAndOneMoreIsRefused) {
    // Craft records afresh each time, so this number fits its files only because the same keys
    // reach the first page at the same call.
    const uint64_t page = FirstPage().back().call;
    const std::string most = Craft("most.vrp", tape::kMostCalls, 1);
    const auto [played, playedCode] = Shell(Run("'" + most + "' --fast"));
    EXPECT_EQ(playedCode, 1);
    EXPECT_NE(played.find("the recording stops at call " + std::to_string(page + tape::kMostCalls) + ", before"),
              std::string::npos)
        << played;

    const std::string over = Craft("over.vrp", tape::kMostCalls + 1, 1);
    const auto [refused, refusedCode] = Shell(Run("'" + over + "' --fast"));
    EXPECT_EQ(refusedCode, 1);
    EXPECT_TRUE(refused.starts_with("vusk-replay: " + over + ": damaged: a bad record at byte ")) << refused;
    EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1);
}

TEST_F(ReplayBoundsTest, SixteenMebibytesOfOneByteRecordsPlayInLittleMemory) {
    // That is 16777216 records, one call apart and without bytes of their own. Even 16 bytes of
    // memory for each would come to 256 MiB, more than the limit set below.
    std::vector<Record> records(size_t{16} << 20);
    for (size_t i = 0; i < records.size(); ++i) records[i] = {i + 1, tape::kOtherAnswer, 0, 0, {}};
    WriteFile("ones.vrp", Encode(records));
    records = {};
    const std::string path = (dir_ / "ones.vrp").string();
#ifdef VUSK_SANITIZED
    // Sanitizers such as AddressSanitizer reserve far more address space than the limit allows, so
    // such a build runs without it.
    const std::string bound = "";
#else
    // The unit is KiB, so this is about 195 MiB, and it binds only this shell and what it starts.
    const std::string bound = "ulimit -v 200000 && ";
#endif
    const auto [out, code] = Shell(bound + Run("'" + path + "' --fast"));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, path + ": out of step at call 1: the game reads the clock, the recording has another answer for call 1\n" +
                       path + ": 0 pictures, all equal\n");
}

// What --video refuses, each before it encodes anything (the replay lasts
// a year; the cut is longer than the test's time), in one line.
TEST_F(ReplayBoundsTest, AVideoNeverReplacesAFileAndFindsAnUnwritablePlaceFirst) {
    const std::string year = Craft("year.vrp", 1, tape::kMostFrames);
    const std::vector<uint8_t> text = {'k', 'e', 'e', 'p', '\n'};
    WriteFile("text.webm", text);
    std::filesystem::create_symlink(dir_ / "text.webm", dir_ / "link.webm");
    struct Case {
        std::string out, cut, says;
    };
    const std::string d = dir_.string();
    // A cut of 1000 seconds is within the 30 minutes allowed, so the first four can fail only on
    // the output path. 8784 hours are 366 days or 31622400 seconds, which puts a start at 40000000
    // past the end.
    const std::vector<Case> cases = {
        {d + "/text.webm", " --seconds 1000", "already exists; a video never replaces a file"},
        {d + "/link.webm", " --seconds 1000", "already exists; a video never replaces a file"},
        {d + "/missing/v.webm", " --seconds 1000", "cannot be written: No such file or directory"},
        {d + "/text.webm/v.gif", " --seconds 1000", "cannot be written: Not a directory"},
        {d + "/long.webm", "",
         "the replay lasts 8784 h 0 min; a video holds at most 30 minutes: choose a part with --from SECONDS and "
         "--seconds SECONDS"},
        {d + "/late.gif", " --from 40000000", "the replay lasts 8784 h 0 min: --from is past its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const auto [out, code] = Shell(Run("'" + year + "' --video '" + c.out + "'" + c.cut));
        EXPECT_EQ(code, 1);
        EXPECT_EQ(out, "vusk-replay: " + c.out + ": " + c.says + "\n");
    }
    EXPECT_EQ(ReadFile("text.webm"), text);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.webm"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
    // Directory order is unspecified, hence the sort. The exact list also proves that no refused
    // video was begun; real.vrp is what Craft's own recording leaves behind.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"EGAVGA.BGI", "link.webm", "real.vrp", "text.webm", "vusk.cfg",
                                              "vusk.zsn", "year.vrp"}));
}

TEST_F(ReplayBoundsTest, AVideoFarIntoAYearEncodesOnlyItsCut) {
    const std::string year = Craft("year.vrp", 1, tape::kMostFrames);
    const std::string gif = (dir_ / "late.gif").string();
    // The crafted replay stops before the program's end: verdict 1, video made.
    const auto [out, code] = Shell(Run("'" + year + "' --video '" + gif + "' --from 31000000 --seconds 1"));
    EXPECT_EQ(code, 1) << out;
    const auto [frames, decoded] = Shell("ffmpeg -v error -i '" + gif + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    EXPECT_EQ(decoded, 0);
    // One second of raw pictures at three bytes a pixel: any frame encoded outside the cut would
    // make the output longer.
    EXPECT_EQ(frames.size(), size_t{kScreenWidth} * kScreenHeight * 3 * 50);  // GIF's 50 frames a second
}

TEST_F(ReplayBoundsTest, ASignalDuringAVideoLeavesNothingOfIt) {
    const std::string year = Craft("year.vrp", 1, tape::kMostFrames);
    const std::filesystem::path tmp = dir_ / "tmp", out = dir_ / "v.webm";
    std::filesystem::create_directory(tmp);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A private TMPDIR makes the work directory visible: an entry in it shows that
            // encoding has begun, and an empty one afterwards that it was cleared.
            setenv("TMPDIR", tmp.c_str(), 1);
            freopen("/dev/null", "w", stdout);
            execl(kProgram.c_str(), kProgram.c_str(), year.c_str(), "--video", out.c_str(), "--seconds", "1000",
                  static_cast<char*>(nullptr));
            // Reached only if execl fails; 127 matches neither of the codes expected below.
            _exit(127);
        }
        // Until the encoder has its work directory and has been fed a while.
        for (int i = 0; i < 500 && std::filesystem::is_empty(tmp); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        // The program must catch the signal and exit by itself, with 130 for SIGINT (2) and 143
        // for SIGTERM (15); being killed by the signal fails the check.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
        // Searching for the name as a part also finds a temporary file that adds something before
        // or after it.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find("v.webm"), std::string::npos) << entry.path();
    }
}

}  // namespace
