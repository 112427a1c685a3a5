/*
 * Plays small tune files written for each case and compares the divisors the speaker is set to,
 * tick by tick or from the speaker log, with the expected tones. The first tests call StartTune
 * and StopTune directly; the later ones run the whole program through RunMatchLoop with scripted
 * keys. A file holds a count and then its entries, and a pass plays one entry fewer than the
 * count, which explains many of the expected sequences. After a stop by runtime error the tune
 * buffer can still be allocated, so it has to be freed before the next run or the end of the test.
 */
#include <initializer_list>
#include <string>
#include <vector>

#include "program/match_loop.hpp"
#include "files/tune.hpp"
#include "files/tune_position.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

// What the speaker sounds: the divisor of a tone, 0 for silence.
uint32_t Hz(unsigned hz) { return hz == 0 ? 0 : kSoundDivisorClock / hz; }
uint32_t Sounding() { return SpeakerOn() ? SpeakerDivisor() : 0; }

// Count and entries are 16-bit words, low byte first: 300 becomes 2C 01. The count is not checked
// against the entries, so a case can promise more than the file holds.
std::vector<uint8_t> TuneFile(unsigned count, std::initializer_list<unsigned> entries) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    for (unsigned e : entries) {
        bytes.push_back(static_cast<uint8_t>(e & 0xFF));
        bytes.push_back(static_cast<uint8_t>(e >> 8));
    }
    return bytes;
}

// The speaker after each of the next n timer ticks.
std::vector<uint32_t> NextTicks(int n) {
    std::vector<uint32_t> heard;
    // Steps of a millisecond are far shorter than the 55 or so between ticks, so the speaker is
    // looked at after each tick and none is missed.
    for (int i = 0; i < n; ++i) {
        const int64_t fired = headless::TimerTicksFired();
        while (headless::TimerTicksFired() == fired) headless::Advance(headless::kMs);
        heard.push_back(Sounding());
    }
    return heard;
}

// Turns pitches into the divisors that Sounding returns, with 0 staying 0 for a rest.
std::vector<uint32_t> Tones(std::initializer_list<unsigned> hz) {
    std::vector<uint32_t> out;
    for (unsigned h : hz) out.push_back(Hz(h));
    return out;
}

int ticksSeen = 0;
void CountTicks() { ++ticksSeen; }

class TuneTest : public PcTest {
protected:
    void TearDown() override {
        // A stop leaves the buffer to the ended program; give it back here.
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
        PcTest::TearDown();
    }
    // The game's files for a run of the whole program.
    void GameFiles(const std::vector<uint8_t>& tune) {
        std::vector<uint8_t> keys;
        for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
        WriteFile("vusk.cfg", keys);
        // With an empty tune no file is written, which is how a test asks for a missing one.
        if (!tune.empty()) WriteFile("vusk.zsn", tune);
    }
};

TEST_F(TuneTest, PlaysOneEntryATickAndNeverReadsPastWhatWasLoaded) {
    // Three entries are promised, but the file ends one byte into the second. The pass has two
    // entries, so 300 and a rest alternate.
    std::vector<uint8_t> halfEntry = TuneFile(3, {300});
    halfEntry.push_back(0x90);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint16_t startPos;
        std::vector<uint32_t> heard;
    };
    // Positions count from 0. With a count of 4 the pass is 300, 400, 500, so a start at 1 gives
    // 400, 500 and then 300 again. A start beyond the pass begins at the first entry, and counts
    // of 0 and 1 leave nothing to play.
    const std::vector<Case> cases{
        {"two entries: the first at every tick", TuneFile(2, {500, 900}), 0, Tones({500, 500, 500, 500, 500})},
        {"440, rest, 880: 880 never sounds", TuneFile(3, {440, 0, 880}), 0, Tones({440, 0, 440, 0, 440, 0})},
        {"a pass is one entry short", TuneFile(4, {300, 400, 500, 600}), 0, Tones({300, 400, 500, 300, 400})},
        {"goes on from where the last match left it", TuneFile(4, {300, 400, 500, 600}), 1, Tones({400, 500, 300})},
        {"a position left from a longer tune", TuneFile(3, {440, 0, 880}), 30000, Tones({440, 0, 440})},
        {"a position at the top of 16 bits", TuneFile(3, {440, 0, 880}), 65535, Tones({440, 0, 440})},
        {"no entries", TuneFile(0, {440, 550}), 0, Tones({0, 0, 0})},
        {"one entry", TuneFile(1, {440, 550}), 0, Tones({0, 0, 0})},
        {"entries the file lacks are rests", TuneFile(6, {300, 400}), 0, Tones({300, 400, 0, 0, 0, 300, 400})},
        {"half an entry is a rest", halfEntry, 0, Tones({300, 0, 300, 0})},
        {"a count beyond the buffer", TuneFile(40000, {300, 400, 500}), 0, Tones({300, 400, 500, 0, 0})},
        {"beyond the buffer, wraps at its end", TuneFile(40000, {300, 400, 500}), 32765, Tones({0, 300, 400})},
        {"the largest count", TuneFile(65535, {300, 400}), 65534, Tones({300, 400, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        ResetGameState();
        WriteFile("vusk.zsn", c.file);
        // Stands for the place where an earlier match left the tune; StartTune goes on from it.
        tunePos = c.startPos;
        StartTune();
        EXPECT_EQ(NextTicks(static_cast<int>(c.heard.size())), c.heard);
        StopTune();
    }
}

TEST_F(TuneTest, StopTuneSilencesUnhooksAndFrees) {
    WriteFile("vusk.zsn", TuneFile(3, {440, 660, 0}));
    // A handler other than the default one, so that the test can tell restoring the previous
    // vector from merely resetting it.
    SetIntVec(kTimerVector, &CountTicks);
    StartTune();
    EXPECT_EQ(GetIntVec(kTimerVector), &TuneTick);
    EXPECT_EQ(HeapInUse(), kTuneBufferBytes);
    NextTicks(4);
    // Count 3 makes a pass of 440 and 660 without the rest, so the speaker is on after any tick
    // and StopTune has a tone to silence.
    ASSERT_TRUE(SpeakerOn());
    ticksSeen = 0;
    StopTune();
    EXPECT_FALSE(SpeakerOn());
    EXPECT_EQ(GetIntVec(kTimerVector), &CountTicks);
    EXPECT_EQ(HeapInUse(), 0u);
    const size_t logged = headless::SpeakerLog().size();
    headless::Advance(headless::kSecond);
    EXPECT_EQ(headless::SpeakerLog().size(), logged);
    EXPECT_GE(ticksSeen, 18);  // the handler from before is back
}

TEST_F(TuneTest, TuneFileErrorsStopBeforeThePlayerIsHooked) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        size_t heapLimit;
        std::string report;
    };
    // A single byte is too short even for the two-byte count. The last limit is one byte below the
    // buffer size, the largest that must still fail.
    const std::vector<Case> cases{
        {"missing", {}, SIZE_MAX, "Runtime error 002 at 2A20:0020.\n"},
        {"shorter than its count", {7}, SIZE_MAX, "Runtime error 100 at 2A20:0030.\n"},
        {"no memory for the buffer", TuneFile(2, {440, 0}), kTuneBufferBytes - 1, "Runtime error 203 at 2A20:0010.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        std::filesystem::remove(dir_ / "vusk.zsn");
        if (!c.file.empty()) WriteFile("vusk.zsn", c.file);
        SetHeapLimit(c.heapLimit);
        // The text before the number is 14 characters long, so the three digits from there are the
        // code: "002" gives 2.
        EXPECT_EQ(ExitCode(StartTune), std::stoi(c.report.substr(14, 3)));
        EXPECT_EQ(Console(), c.report);
        EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
        // The stop does not free the buffer. Without this the next case would start with the old
        // block still counted against its heap limit.
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
    }
}

// A tune of 40 tones, each its own: 210, 220, ... 600 Hz.
std::vector<uint8_t> CountingTune() {
    // A count of 41 gives a pass of 40 tones. The loop also writes a 41st, 610 Hz, which is never
    // reached.
    std::vector<uint8_t> bytes = TuneFile(41, {});
    for (unsigned i = 1; i <= 41; ++i) {
        const unsigned hz = 200 + 10 * i;
        bytes.push_back(static_cast<uint8_t>(hz & 0xFF));
        bytes.push_back(static_cast<uint8_t>(hz >> 8));
    }
    return bytes;
}

// The tones that start in a stretch of virtual time, in order.
std::vector<uint32_t> TonesBetween(int64_t from, int64_t to) {
    std::vector<uint32_t> out;
    // The start of the stretch is included and its end is not, so neighbouring stretches share no
    // event. Events that switch the speaker off are left out.
    for (const auto& e : headless::SpeakerLog())
        if (e.timeNs >= from && e.timeNs < to && e.on) out.push_back(e.divisor);
    return out;
}

TEST_F(TuneTest, EveryRoundStartsTheTuneAgain) {
    GameFiles(CountingTune());
    headless::Type("s\r");                          // sound on, start
    headless::TypeAt(1 * headless::kSecond, ' ');   // a new round
    headless::TypeAt(2 * headless::kSecond, 27);    // end the match
    headless::Type("\x1b" "x");                     // leave, and the report's key
    EXPECT_EQ(ExitCode(RunMatchLoop), 0);

    const std::vector<uint32_t> first = TonesBetween(0, 200 * headless::kMs);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(first.begin(), first.begin() + 3), Tones({210, 220, 230}));
    // Up to the new round the tune has gone on to its 18th tone or so; the
    // round set-up brings it back to the first (one tick may pass before).
    const std::vector<uint32_t> before = TonesBetween(800 * headless::kMs, 1000 * headless::kMs);
    ASSERT_FALSE(before.empty());
    // A divisor falls as the pitch rises, so these two bounds place the last tone between 330 and
    // 400 Hz. Eighteen ticks in the first second would reach 200 + 10 * 18 = 380 Hz.
    EXPECT_GT(before.back(), Hz(400));  // not there yet
    EXPECT_LT(before.back(), Hz(330));
    std::vector<uint32_t> after = TonesBetween(1000 * headless::kMs, 1200 * headless::kMs);
    // Drops at most one leftover tone of the old round; a second one would fail the comparison
    // below.
    if (!after.empty() && after.front() != Hz(210)) after.erase(after.begin());
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + 3), Tones({210, 220, 230}));
    // And it stops with the match.
    EXPECT_TRUE(TonesBetween(2010 * headless::kMs, headless::Now() + 1).empty());
    EXPECT_FALSE(SpeakerOn());
}

TEST_F(TuneTest, SoundOffNeverOpensTheTuneFileNorTouchesTheVector) {
    GameFiles({});  // no vusk.zsn at all
    SetIntVec(kTimerVector, &CountTicks);
    ticksSeen = 0;
    headless::Type("\r");
    headless::TypeAt(500 * headless::kMs, 27);
    headless::Type("\x1b" "x");
    // Opening the missing tune file would stop the run with code 2, so 0 shows that it was left
    // alone.
    EXPECT_EQ(ExitCode(RunMatchLoop), 0);
    // The handler from before saw every tick of the run: nothing replaced it.
    EXPECT_GE(ticksSeen, 9);
    EXPECT_EQ(ticksSeen, headless::TimerTicksFired());
    EXPECT_TRUE(TonesBetween(0, headless::Now() + 1).empty());
}

TEST_F(TuneTest, EscWithSoundOnStillReadsTheTuneFile) {
    GameFiles({});
    headless::Type("s\x1b" "x");
    // The settings screen is left without a match, yet the missing file is reported, so the tune
    // is started on this way out too.
    EXPECT_EQ(ExitCode(RunMatchLoop), 2);
    EXPECT_EQ(Console(), "Runtime error 002 at 2A20:0020.\n");

    FreeMem(tuneBuffer, kTuneBufferBytes);  // the stop left it to the ended program
    tuneBuffer = nullptr;
    headless::Reset();
    ResetGameState();
    GameFiles(CountingTune());
    headless::Type("s\x1b" "x");
    EXPECT_EQ(ExitCode(RunMatchLoop), 0);
    // With the file present the same keys end normally, and the tune that was started must have
    // been unhooked and its buffer freed.
    EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
    EXPECT_EQ(HeapInUse(), 0u);
}

TEST_F(TuneTest, EveryKindOfStopLeavesTheSpeakerSilentAndTheVectorBack) {
    struct Case {
        const char* what;
        void (*script)();
        bool keyFileBlocked;
        int code;
        // Whether a tone was heard before the stop. In the key file case the stop comes before the
        // first tick has played anything.
        bool soundedBefore;
    };
    const Case cases[] = {
        {"the exit report", [] {
             headless::Type("s\r");
             headless::TypeAt(500 * headless::kMs, 27);
             headless::Type("\x1b" "x");
         }, false, 0, true},
        {"Ctrl-Break in a round", [] {
             headless::Type("s\r");
             headless::BreakAt(500 * headless::kMs);
         }, false, 255, true},
        {"the key file write after the tune started", [] { headless::Type("s\r"); }, true, 101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        ResetGameState();
        std::filesystem::remove(dir_ / "vusk.cfg");
        GameFiles(CountingTune());
        // A key file on a device that is always full: read as empty, never written.
        if (c.keyFileBlocked) {
            // GameFiles has just written a real file under this name, and create_symlink fails if
            // the name is taken.
            std::filesystem::remove(dir_ / "vusk.cfg");
            std::filesystem::create_symlink("/dev/full", dir_ / "vusk.cfg");
        }
        c.script();
        EXPECT_EQ(ExitCode(RunMatchLoop), c.code);
        EXPECT_EQ(!TonesBetween(0, headless::Now() + 1).empty(), c.soundedBefore);
        EXPECT_FALSE(SpeakerOn());
        EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
        const size_t logged = headless::SpeakerLog().size();
        // A handler still hooked would play on during this second and add to the log.
        headless::Advance(headless::kSecond);
        EXPECT_EQ(headless::SpeakerLog().size(), logged);
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
    }
}

}  // namespace
