/*
 * Checks the report shown when the program ends: the running time, the closing line, the wait for
 * a key and the stopping of the tune. A test sets the clock and startTime, advances the simulated
 * time, queues a key and calls ShowExitReport, then compares the console, the text screen or the
 * timer vector. The key has to be queued beforehand, because the report waits for one.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include "files/tune.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/console.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"
#include "screens/exit_report.hpp"
#include "tests/pc_fixture.hpp"

namespace {

const std::string kCredit = "Thank you for playing VUSK. See you soon!\n";

std::string TextRow(int row) {
    const auto& cells = TextScreenCells()[static_cast<size_t>(row)];
    std::string text(cells.begin(), cells.end());
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Stands in the timer vector as the handler found there before any tune, so its address shows
// whether it was kept or put back.
void TickHandler() {}

class ExitReportTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings.soundOn = 'N';
    }
    void StartAt(int h, int m, int s, int hs) {
        // startTime is read back through GetTime, so it carries the clock's tick rounding as in a
        // real run.
        headless::SetTimeOfDay(h, m, s, hs);
        GetTime(startTime.hour, startTime.minute, startTime.second, startTime.hundredths);
    }
};

int64_t Hundredths(const int t[4]) { return ((t[0] * 60LL + t[1]) * 60 + t[2]) * 100 + t[3]; }

TEST_F(ExitReportTest, ReportsTheRunningTimeInWholeSecondsOfTheClock) {
    // From one time of day to another, the run lasting as long as the clock
    // says (plus the days given).
    struct Case {
        int from[4];
        int to[4];
        int days;
        const char* shown;
    };
    // Times are subtracted in whole seconds: the first row runs 124.6 seconds but shows 125, from
    // :30 to :35 two minutes later. Likewise .99 to 1.10 lasts 0.11 seconds and shows 1.
    const Case cases[] = {
        {{10, 15, 30, 50}, {10, 17, 35, 10}, 0, "2 min 5 sek."},
        {{10, 0, 0, 50}, {10, 0, 42, 50}, 0, "0 min 42 sek."},
        {{10, 0, 0, 99}, {10, 0, 1, 10}, 0, "0 min 1 sek."},     // hundredths are not counted
        {{10, 0, 0, 10}, {10, 0, 0, 99}, 0, "0 min 0 sek."},
        {{20, 0, 0, 50}, {21, 0, 0, 50}, 0, "60 min 0 sek."},
        {{1, 0, 0, 50}, {20, 0, 0, 50}, 0, "1140 min 0 sek."},   // 19 hours, past 16 bits of seconds
        {{0, 0, 10, 50}, {18, 12, 30, 50}, 0, "1092 min 20 sek."},
        {{23, 59, 0, 50}, {0, 1, 30, 50}, 0, "2 min 30 sek."},   // past midnight
        {{12, 0, 0, 50}, {11, 59, 59, 50}, 0, "1439 min 59 sek."},  // almost a day
        {{10, 0, 0, 50}, {11, 0, 0, 50}, 1, "1500 min 0 sek."},    // 25 hours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        headless::Reset();
        // The report leaves graphics, so each case has to open them again.
        OpenGraphics();
        StartAt(c.from[0], c.from[1], c.from[2], c.from[3]);
        const int64_t day = 86'400 * 100LL;
        // Adding a day before the remainder keeps a run past midnight positive: 23:59:00.50 to
        // 0:01:30.50 is -8,625,000 hundredths, which becomes 15,000, or 150 seconds.
        const int64_t ran = (Hundredths(c.to) - Hundredths(c.from) + day) % day + c.days * day;
        headless::Advance(ran * (headless::kSecond / 100));
        headless::Type("x");
        ShowExitReport();
        const std::string line = std::string("Doba spusteni programu: ") + c.shown;
        EXPECT_EQ(Console(), line + "\n" + kCredit);
        EXPECT_EQ(endTime.hour, c.to[0]);
        EXPECT_EQ(endTime.minute, c.to[1]);
        EXPECT_EQ(endTime.second, c.to[2]);
    }
}

TEST_F(ExitReportTest, AClockThatIsSetOrSteppedGivesWayToTheTimeReallyRun) {
    // Daylight saving in Prague: ten seconds across the change, forward in
    // March and back in October; and a clock set back an hour by hand.
    const char* const oldTz = getenv("TZ");
    // Copied, because the setenv below may overwrite the text getenv points to.
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "Europe/Prague", 1);
    tzset();
    struct Change {
        int64_t unixTime;
        int fromHour, toHour;  // 01:59:55 to 03:00:05, 02:59:55 to 02:00:05
    };
    // Ten seconds pass in both cases, but subtracting the clock times would give 3610 seconds for
    // the first and -3590 for the second.
    for (const Change c : {Change{1774745995, 1, 3}, Change{1792889995, 2, 2}}) {
        SCOPED_TRACE(c.unixTime);
        headless::Reset();
        OpenGraphics();
        headless::SetLocalClock(c.unixTime);
        GetTime(startTime.hour, startTime.minute, startTime.second, startTime.hundredths);
        headless::Advance(10 * headless::kSecond);
        headless::Type("x");
        ShowExitReport();
        EXPECT_EQ(startTime.hour * 100 + startTime.minute, c.fromHour * 100 + 59);
        EXPECT_EQ(endTime.hour * 100 + endTime.minute, c.toHour * 100);
        EXPECT_EQ(Console(), "Doba spusteni programu: 0 min 10 sek.\n" + kCredit);
    }
    // The pointer decides, not the copy, which is empty both for an unset TZ and for one set to
    // nothing.
    if (oldTz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    headless::Reset();
    OpenGraphics();
    StartAt(10, 0, 0, 50);
    headless::Advance(30 * headless::kSecond);
    // The clock now reads 59 and a half minutes before the start. Taken as a run past midnight
    // that would show 1380 min 30 sek., not the 30 seconds that passed.
    headless::SetTimeOfDay(9, 0, 30, 50);
    headless::Type("x");
    ShowExitReport();
    EXPECT_EQ(Console(), "Doba spusteni programu: 0 min 30 sek.\n" + kCredit);
}

TEST_F(ExitReportTest, LeavesGraphicsAndWaitsForAKeyWithTheReportOnTheTextScreen) {
    StartAt(10, 0, 0, 50);
    headless::Advance(62 * headless::kSecond);
    // With no key queued the wait ends in this exception, after the report is already on the
    // screen.
    EXPECT_THROW(ShowExitReport(), headless::ScriptExhausted);  // no key: it waits
    EXPECT_FALSE(GraphicsOpen());
    EXPECT_TRUE(TextScreenShown());
    EXPECT_EQ(TextRow(0), "Doba spusteni programu: 1 min 2 sek.");
    EXPECT_EQ(TextRow(1), "Thank you for playing VUSK. See you soon!");
    EXPECT_EQ(TextRow(2), "");

    // One character is taken: an F1 leaves its second code waiting.
    headless::Reset();
    OpenGraphics();
    headless::TypeExtended(59);
    ShowExitReport();
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 59);
}

TEST_F(ExitReportTest, StopsTheTuneOnlyWithSoundOn) {
    SetIntVec(kTimerVector, &TickHandler);
    headless::Type("x");
    ShowExitReport();
    EXPECT_EQ(GetIntVec(kTimerVector), &TickHandler);

    headless::Reset();
    OpenGraphics();
    // Values are stored low byte first: B8 01 is 0x01B8, which is 440.
    WriteFile("vusk.zsn", {3, 0, 0xB8, 0x01, 0, 0});  // 440 Hz and a rest
    // Installed before StartTune, so that stopping the tune has a known handler to put back.
    SetIntVec(kTimerVector, &TickHandler);
    settings.soundOn = 'Y';
    StartTune();
    headless::Advance(200 * headless::kMs);
    // Makes sure the tune really sounded; otherwise the silent speaker checked below would prove
    // nothing.
    ASSERT_FALSE(headless::SpeakerLog().empty());
    headless::Type("x");
    ShowExitReport();
    EXPECT_EQ(GetIntVec(kTimerVector), &TickHandler);
    EXPECT_FALSE(SpeakerOn());
    EXPECT_EQ(HeapInUse(), 0u);
}

}  // namespace
