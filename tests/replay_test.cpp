// Replays: a match recorded on the headless PC plays back with every picture
// equal, a changed input shows, a bad file is one line and exit code 1.
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/tune.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/shown.hpp"
#include "record/player.hpp"
#include "record/recorder.hpp"
#include "program/match_loop.hpp"
#include "tests/recording_fixture.hpp"
#include "tests/shell.hpp"

namespace {

constexpr char kEsc = 27;
constexpr int64_t kMs = headless::kMs;
// Scan codes: an arrow key arrives as character 0 followed by its scan code, so the script passes
// 0 before 75, and 75 is also the value the key's record holds on the tape.
constexpr uint8_t kLeftArrow = 75, kRightArrow = 77;

// Each test goes through the same path: Record writes a run into path_, Load parses that file, and
// Play runs the result and leaves its report in lines. Between Load and Play a test may edit the
// tape to see what playback makes of it.
class ReplayTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        path_ = (dir_ / "match.vrp").string();
    }

    // Sound on, a round in which player 1 turns left, ESC, ESC, a key on the report.
    static void ScriptMatch() {
        // These keys wait from the start, while the TypeAt calls below are bound to times on the
        // headless clock. The order of the times matters: the turn at 400 ms has to fall inside
        // the round, before the first ESC at 1500 ms.
        headless::Type("s\r");
        headless::TypeAt(400 * kMs, 0, kLeftArrow);
        headless::TypeAt(1500 * kMs, kEsc);
        headless::TypeAt(1600 * kMs, kEsc);
        headless::TypeAt(1700 * kMs, ' ');
    }
    // Starts the recorder first, so the tape covers the whole run. Nothing here calls Stop: the
    // check after the loop expects the program's own exit to have ended the recording. The exit
    // code goes back to the caller because not every script ends with 0.
    int Record() {
        EXPECT_TRUE(recorder::Start(path_));
        const int code = ExitCode([] { RunMatchLoop(); });
        EXPECT_FALSE(recorder::Recording());
        return code;
    }
    // An empty string from tape::Read means success. The check is an EXPECT because ASSERT macros
    // return without a value and cannot be used in a function that returns one, so after a failed
    // read the caller still gets a tape.
    tape::Tape Load() {
        const std::vector<uint8_t> bytes = ReadFile("match.vrp");
        tape::Tape tape;
        EXPECT_EQ(tape::Read(bytes.data(), bytes.size(), tape), "");
        return tape;
    }
    // Plays on a fresh PC; the exit code (the verdict).
    int Play(tape::Tape tape) {
        // Everything the recording run left behind is dropped before the player starts; otherwise
        // playback would begin from the end of the recorded match. The tape comes by value, so a
        // test can hand over an edited copy.
        FreeTune();
        headless::Reset();
        ResetGameState();
        player::Options options;
        options.name = "match.vrp";
        options.report = &Collect;
        options.driverDirectory = dir_.string();
        player::Start(std::move(tape), std::move(options));
        return ExitCode([] { RunMatchLoop(); });
    }
    // Leaves out the last line, which is the verdict and has its own wording. lines must hold at
    // least one entry, since end() - 1 is invalid on an empty vector; callers check the size
    // first.
    static bool AllSay(const char* word) {
        return std::all_of(lines.begin(), lines.end() - 1, [&](const std::string& l) { return l.ends_with(word); });
    }

    std::string path_;
};

TEST_F(ReplayTest, MatchPlaysBackWithEveryPictureEqualAndTheKeyFileUntouched) {
    ScriptMatch();
    ASSERT_EQ(Record(), 0);
    // Copied before Play, which resets the PC and with it the screen.
    const Framebuffer recorded = Screen();
    // The key file beside it changes: the replay reads the keys it recorded.
    const std::vector<uint8_t> otherKeys(16, 'q');
    WriteFile("vusk.cfg", otherKeys);
    // Removed so that the check at the end can tell whether playback wrote it again.
    std::filesystem::remove(dir_ / "vusk.zsn");

    EXPECT_EQ(Play(Load()), 0);
    ASSERT_GE(lines.size(), 5u);  // settings, the round, settings again, the stop, the verdict
    EXPECT_TRUE(AllSay(": equal"));
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("the stop at ")) << lines[lines.size() - 2];
    EXPECT_TRUE(lines.back().ends_with("pictures, all equal")) << lines.back();
    EXPECT_EQ(Screen(), recorded);
    EXPECT_EQ(ReadFile("vusk.cfg"), otherKeys);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "vusk.zsn"));
    // The tune played from the recorded ticks.
    EXPECT_GT(std::count_if(headless::SpeakerLog().begin(), headless::SpeakerLog().end(),
                            [](const headless::SpeakerEvent& e) { return e.on; }),
              5);
}

TEST_F(ReplayTest, AnotherKeyGivesAnotherPictureAndExitCode1) {
    ScriptMatch();
    ASSERT_EQ(Record(), 0);
    tape::Tape tape = Load();
    auto left = std::find_if(tape.records.begin(), tape.records.end(),
                             [](const tape::Record& r) { return r.kind == tape::kKey && r.value == kLeftArrow; });
    // Has to stop the test here: the next line writes through the iterator.
    ASSERT_NE(left, tape.records.end());
    // One value changes and the rest of the tape stays, so a difference in the pictures can only
    // come from player 1 turning the other way.
    left->value = kRightArrow;
    EXPECT_EQ(Play(std::move(tape)), 1);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with("DIFFERS"); }));
    EXPECT_TRUE(lines.back().ends_with("pictures differ")) << lines.back();
}

TEST_F(ReplayTest, ABreakIsRecordedAndPlaysBack) {
    headless::Type("\r");
    headless::BreakAt(700 * kMs);
    // The recorded program ends with 255, yet Play below returns 0: the replay's exit code tells
    // whether playback matched, and the recorded code appears only in the line before the verdict.
    ASSERT_EQ(Record(), 255);
    tape::Tape tape = Load();
    EXPECT_TRUE(tape.complete);
    EXPECT_EQ(Play(std::move(tape)), 0);
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("exit code 255: equal")) << lines[lines.size() - 2];
    EXPECT_NE(Console().find("^C\n"), std::string::npos);
}

TEST_F(ReplayTest, AConsoleThatFailsIsRecordedAndPlaysBack) {
    // Standard output full: the exit report stops with runtime error 101.
    headless::FailStdoutWrites(true);
    // One ESC and no round: the run goes straight to the exit report, where the failing output
    // counts.
    headless::Type("\x1b");
    ASSERT_EQ(Record(), 101);
    EXPECT_EQ(Play(Load()), 0);
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("exit code 101: equal")) << lines[lines.size() - 2];
}

// What run writes on standard error.
template <typename Run>
std::string StderrOf(Run run) {
    // Puts a pipe in place of descriptor 2 while run executes, so output that bypasses C++ streams
    // is caught too. The pipe is read only after run returns, so the text must fit into the pipe's
    // buffer, and no more than 511 bytes of it are returned.
    int err[2];
    if (pipe(err) != 0) return "no pipe";
    const int savedErr = dup(STDERR_FILENO);
    dup2(err[1], STDERR_FILENO);
    run();
    // Both write ends have to go before the read: descriptor 2 is pointed back at the saved one,
    // then err[1] is closed. With one still open, a run that wrote nothing would leave read
    // waiting forever.
    dup2(savedErr, STDERR_FILENO);
    close(savedErr);
    close(err[1]);
    char text[512] = {};
    const ssize_t n = read(err[0], text, sizeof text - 1);
    close(err[0]);
    // A failed read returns -1, which becomes length 0 and so an empty string.
    return {text, static_cast<size_t>(std::max<ssize_t>(n, 0))};
}

TEST_F(ReplayTest, AWriteFailureStopsRecordingWithOneLineAndTheGamePlaysOn) {
    // Room for the header only: the first block finds the disk full.
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    bool started = false;
    int code = -1;
    const std::string said = StderrOf([&] {
        ScriptMatch();
        rlimit tight = was;
        // 24 bytes take the header as long as the version text has at most 9 characters: 15 fixed
        // bytes plus the text. Only the soft limit drops; the hard one stays, which is what lets
        // the process raise it again afterwards. A write beyond the limit also raises SIGXFSZ,
        // whose default action ends the process, so reaching the checks depends on that signal not
        // being left at its default.
        tight.rlim_cur = 24;
        setrlimit(RLIMIT_FSIZE, &tight);
        started = recorder::Start(path_);
        code = ExitCode([] { RunMatchLoop(); });
        // The limit holds for every file the process writes, so it is lifted before anything else
        // runs.
        setrlimit(RLIMIT_FSIZE, &was);
    });

    EXPECT_TRUE(started);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(recorder::Recording());
    EXPECT_EQ(said, "vusk: recording the replay into " + path_ + " stopped: File too large\n");
    EXPECT_NE(Console().find("Thank you for playing VUSK"), std::string::npos);
    // What is on disk is still a replay: the header, no half block.
    const tape::Tape tape = Load();
    EXPECT_TRUE(tape.records.empty());
    EXPECT_FALSE(tape.complete);
}

// What Start says on standard error.
std::string StartSaying(const std::string& path, bool& started) {
    return StderrOf([&] {
        // Opening a FIFO for writing can block until a reader comes. After five seconds SIGALRM
        // would end the test program instead of letting it hang; alarm(0) cancels it once Start
        // has returned.
        alarm(5);  // a FIFO must not hold the start
        started = recorder::Start(path);
        alarm(0);
        // Runs after a refused Start as well as after an accepted one. In the accepted case it
        // ends the recording before the caller reads the file.
        recorder::Stop();
    });
}

TEST_F(ReplayTest, OnlyANewFileAnEmptyOneOrAnOldReplayIsRecordedInto) {
    namespace fs = std::filesystem;
    // Kept for the comparison at the end, after all the refused attempts.
    const std::vector<uint8_t> keys = ReadFile("vusk.cfg");
    const std::vector<uint8_t> driver = ReadFile("EGAVGA.BGI");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    ScriptMatch();
    ASSERT_EQ(Record(), 0);  // match.vrp, an old replay
    // One link leads to a real replay and one to nothing. Both are refused for being links,
    // whatever they point at.
    fs::create_symlink("match.vrp", dir_ / "link.vrp");
    fs::create_symlink("nowhere.vrp", dir_ / "dangling.vrp");
    WriteFile("empty.vrp", {});
    WriteFile("short", {'V', 'U'});
    struct Case {
        const char* name;
        const char* refusal;  // "" when the replay goes there
    };
    const Case cases[] = {
        {"fifo", "Not a regular file"},
        {"folder", "Is a directory"},
        {"vusk.cfg", "Not a replay, left as it is"},
        {"EGAVGA.BGI", "Not a replay, left as it is"},
        {"short", "Not a replay, left as it is"},
        {"link.vrp", "Is a symbolic link"},
        {"dangling.vrp", "Is a symbolic link"},
        {"match.vrp", ""},
        {"empty.vrp", ""},
        {"new.vrp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard keeps the FIFO away from ReadFile, which would block with no writer.
        // is_regular_file follows links, so link.vrp passes here, while the check further down
        // uses symlink_status and leaves links out.
        const std::vector<uint8_t> before = fs::is_regular_file(dir_ / c.name) ? ReadFile(c.name) : std::vector<uint8_t>{};
        bool started = false;
        const std::string path = (dir_ / c.name).string();
        const std::string said = StartSaying(path, started);
        EXPECT_EQ(started, c.refusal[0] == '\0');
        EXPECT_EQ(said, started ? "" : "vusk: cannot record the replay into " + path + ": " + c.refusal + "\n");
        if (started) {
            const std::vector<uint8_t> bytes = ReadFile(c.name);
            tape::Tape tape;
            EXPECT_EQ(tape::Read(bytes.data(), bytes.size(), tape), "");
            // match.vrp held a whole match before this Start; no records now means the old content
            // was cut off and not merely overwritten at the front.
            EXPECT_TRUE(tape.records.empty()) << "an old replay was not cut";
        } else if (fs::is_regular_file(fs::symlink_status(dir_ / c.name))) {
            EXPECT_EQ(ReadFile(c.name), before) << "a file that is no replay was touched";
        }
    }
    EXPECT_EQ(ReadFile("vusk.cfg"), keys);
    EXPECT_EQ(ReadFile("EGAVGA.BGI"), driver);
    // Creating a file through a dangling link would bring its target into being.
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.vrp"));
}

TEST_F(ReplayTest, AFatalSignalLeavesTheReplayUpToThatMoment) {
    // The recorder runs in a child because the signal ends the whole process. The child must not
    // get past abort, or it would go on running the tests as a second copy.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        recorder::Start(path_);
        InitGraph(0, 0, "");
        ClearDevice();  // a block on disk
        headless::Type("ab");
        // Both keys are read after the block above was written, so finding them on the tape shows
        // that the signal also saved what came after it.
        ReadKey();
        ReadKey();
        std::abort();  // as a failed assertion would
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child must still die of the signal: writing the end of the tape may not turn the abort
    // into an ordinary exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const tape::Tape tape = Load();
    ASSERT_TRUE(tape.complete);
    std::string keys;
    for (const auto& r : tape.records)
        if (r.kind == tape::kKey) keys += static_cast<char>(r.value);
    EXPECT_EQ(keys, "ab");
    EXPECT_EQ(tape.records.back().kind, tape::kSignal);
    EXPECT_EQ(tape.records.back().value, SIGABRT);
}

// The reader's refusals, each one line; the program says it and exits with 1.
TEST_F(ReplayTest, ABadFileIsOneLineAndExitCode1) {
    ScriptMatch();
    ASSERT_EQ(Record(), 0);
    const std::vector<uint8_t> good = ReadFile("match.vrp");
    // The header's layout: 8 opening bytes, 2 for the format, 1 for the length of the version
    // text, the text itself and a 4-byte checksum. With a three-character version that is 18, so
    // the first block starts at byte 18.
    const size_t header = 8 + 2 + 1 + tape::ProgramVersion().size() + 4;
    auto flipped = [&](size_t at) {
        std::vector<uint8_t> b = good;
        // Inverts a single bit, the smallest damage a checksum has to notice.
        b[at] ^= 0x10;
        return b;
    };
    auto otherVersion = [&] {
        // Another program's header, checksummed as it would write it.
        std::vector<uint8_t> b;
        // The first 10 bytes are the opening and the format, kept so that only the version
        // differs. With the length byte and "0.9" the checksum covers 14 bytes and is stored
        // lowest byte first.
        for (size_t i = 0; i < 10; ++i) b.push_back(good[i]);
        const std::string v = "0.9";
        b.push_back(static_cast<uint8_t>(v.size()));
        for (char c : v) b.push_back(static_cast<uint8_t>(c));
        const uint32_t crc = Crc32(0, b.data(), b.size());
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(crc >> (8 * i)));
        return b;
    };
    auto otherFormat = [&] {
        std::vector<uint8_t> b = good;
        // Byte 8 is the low byte of the format. The checksum is not computed again, so the
        // expected message also shows that the format is judged before the checksum.
        b[8] = 2;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    const std::string firstBlock = std::to_string(header);
    // Twelve bytes end one byte into the version text, as 8 + 2 + 1 = 11 come before it. Flipping
    // byte 12 leaves the length byte intact, so the header's end is still found and the checksum
    // is what fails, ahead of any complaint about the version.
    const std::vector<Case> cases = {
        {"empty", {}, "not a VUSK replay"},
        {"not a replay", std::vector<uint8_t>(good.size(), 'x'), "not a VUSK replay"},
        {"another format", otherFormat(), "a replay of format 2; this program plays format 1"},
        {"another version", otherVersion(),
         "a replay of VUSK 0.9; this is VUSK " + std::string(tape::ProgramVersion())},
        {"cut in the header", {good.begin(), good.begin() + 12}, "cut short in its header"},
        {"cut in a block", {good.begin(), good.end() - 3}, "cut short in the block at byte "},
        {"a header byte flipped", flipped(12), "damaged: its header's checksum does not match"},
        {"a block's byte flipped", flipped(header + 9), "damaged: the checksum of the block at byte " + firstBlock},
        {"the last byte flipped", flipped(good.size() - 1), "damaged: the checksum of the block at byte "},
    };
    const std::string program = std::string(VUSK_GAME_DIR) + "/vusk-replay";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tape::Tape tape;
        const std::string error = tape::Read(c.bytes.data(), c.bytes.size(), tape);
        // Only the beginning is compared, because the position of the last block is not worked out
        // here. The full text is used below against the program's output.
        EXPECT_TRUE(error.starts_with(c.error)) << error;

        WriteFile("bad.vrp", c.bytes);
        FILE* run = popen(("'" + program + "' --fast '" + (dir_ / "bad.vrp").string() + "' 2>&1").c_str(), "r");
        ASSERT_NE(run, nullptr);
        std::string out;
        char chunk[256];
        while (fgets(chunk, sizeof chunk, run)) out += chunk;
        const int status = pclose(run);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // Compares the whole output, standard error included, so a second line or a missing
        // newline would fail.
        EXPECT_EQ(out, "vusk-replay: " + (dir_ / "bad.vrp").string() + ": " + error + "\n");
    }
    // The good one plays.
    FILE* run = popen(("'" + program + "' --fast '" + path_ + "' >/dev/null 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(pclose(run), 0);
}

TEST_F(ReplayTest, AVideoHoldsTheFramesAtSeventyASecondAndTheTune) {
    ScriptMatch();
    ASSERT_EQ(Record(), 0);
    const std::string program = "'" + std::string(VUSK_GAME_DIR) + "/vusk-replay' --fast '" + path_ + "'";
    const std::string gif = (dir_ / "match.gif").string(), webm = (dir_ / "match.webm").string();

    // No ffmpeg: one line, exit code 1, no file.
    std::filesystem::create_directory(dir_ / "empty");
    // The empty directory becomes PATH for this one command only. The program itself is still
    // found because it is named by its path.
    const auto [said, failed] = Shell("PATH='" + (dir_ / "empty").string() + "' " + program + " --video '" + gif + "' 2>&1");
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(said, "vusk-replay: ffmpeg is not on PATH: it makes the video (Debian: apt install ffmpeg)\n");
    EXPECT_FALSE(std::filesystem::exists(gif));

    // The GIF: its last frame is the screen at the stop, in the palette's colours exactly.
    const auto [report, code] = Shell(program + " --video '" + gif + "'");
    ASSERT_EQ(code, 0) << report;
    // Decodes to bare RGB bytes with the frames one after another and nothing between them, so the
    // last frame is simply the last kFrame bytes: 640 * 480 * 3 = 921600.
    const auto [frames, decoded] = Shell("ffmpeg -v error -i '" + gif + "' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(decoded, 0);
    constexpr size_t kFrame = size_t{kScreenWidth} * kScreenHeight * 3;
    ASSERT_GE(frames.size(), kFrame * 50);  // more than a second
    const Picture shown = ShownPicture();  // the text screen of the exit report
    // A text screen lower than the video frame sits in its middle. At a height of 400, top is 40:
    // rows 40 to 439 are compared with the picture, the rows above and below with colour 0.
    const int top = (kScreenHeight - shown.height) / 2;
    // Counts the wrong pixels and checks once, which avoids a failure message for each of them.
    size_t wrong = 0;
    const char* last = frames.data() + frames.size() - kFrame;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const int row = y - top;
            const uint8_t index = row >= 0 && row < shown.height ? shown.pixels[static_cast<size_t>(row) * shown.width + x] : 0;
            const auto& rgb = Palette()[index];
            const char* at = last + (static_cast<size_t>(y) * kScreenWidth + x) * 3;
            wrong += std::memcmp(at, rgb.data(), 3) != 0;
        }
    EXPECT_EQ(wrong, 0u);

    // The WebM: 70 frames a second for as long as the match ran, and the tune.
    const auto [webmReport, webmCode] = Shell(program + " --video '" + webm + "'");
    ASSERT_EQ(webmCode, 0) << webmReport;
    const std::string probe = Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,r_frame_rate,nb_read_frames -of csv=p=0 '" + webm + "'").first;
    const std::string audio = Shell("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 '" +
                                    webm + "'").first;
    const tape::Tape tape = Load();
    // Each kFrames record carries a number of frames, so their sum is the length of the match and
    // must equal the number of frames ffprobe decodes.
    int64_t recordedFrames = 0;
    for (const auto& r : tape.records)
        if (r.kind == tape::kFrames) recordedFrames += r.value;
    EXPECT_EQ(probe, "vp9,70/1," + std::to_string(recordedFrames) + "\n");
    EXPECT_EQ(audio, "opus\n");
    const auto [samples, sampled] = Shell("ffmpeg -v error -i '" + webm + "' -f s16le -ac 1 -ar 48000 -");
    ASSERT_EQ(sampled, 0);
    int loud = 0;
    // Samples are 16-bit, two bytes each, one channel. The bound i + 1 skips an odd last byte, and
    // memcpy reads the value without relying on alignment.
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, samples.data() + i, 2);
        loud += std::abs(v) > 2000;
    }
    EXPECT_GT(loud, 48000 / 10);  // a tenth of a second of tune at least
}

}  // namespace
