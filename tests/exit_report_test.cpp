#include <string>

#include "files/tune.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/heap.hpp"
#include "platform/keyboard.hpp"
#include "platform/speaker.hpp"
#include "platform/timer.hpp"
#include "screens/exit_report.hpp"
#include "tests/pc_fixture.hpp"

namespace {

const std::string kCredit = "Thank you for playing VUSK. See you soon!\n";

std::string TextRow(int row) {
    const auto& cells = TextScreenCells()[static_cast<size_t>(row)];
    std::string text(cells.begin(), cells.end());
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void TickHandler() {}

class ExitReportTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        OpenGraphics();
        settings.soundOn = 'N';
    }
    void StartAt(int h, int m, int s, int hs) {
        headless::SetTimeOfDay(h, m, s, hs);
        GetTime(startTime.hour, startTime.minute, startTime.second, startTime.hundredths);
    }
};

TEST_F(ExitReportTest, ReportsTheRunningTimeInWholeSecondsOfTheClock) {
    struct Case {
        int from[4];
        int to[4];
        const char* shown;
    };
    const Case cases[] = {
        {{10, 15, 30, 50}, {10, 17, 35, 10}, "2 min 5 sek."},
        {{10, 0, 0, 50}, {10, 0, 42, 50}, "0 min 42 sek."},
        {{10, 0, 0, 99}, {10, 0, 1, 10}, "0 min 1 sek."},     // hundredths are not counted
        {{10, 0, 0, 10}, {10, 0, 0, 99}, "0 min 0 sek."},
        {{20, 0, 0, 50}, {21, 0, 0, 50}, "60 min 0 sek."},
        {{1, 0, 0, 50}, {20, 0, 0, 50}, "1140 min 0 sek."},   // 19 hours, past 16 bits of seconds
        {{0, 0, 10, 50}, {18, 12, 30, 50}, "1092 min 20 sek."},
        {{23, 59, 0, 50}, {0, 1, 30, 50}, "2 min 30 sek."},   // past midnight
        {{12, 0, 0, 50}, {11, 59, 59, 50}, "1439 min 59 sek."},  // almost a day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        headless::Reset();
        OpenGraphics();
        StartAt(c.from[0], c.from[1], c.from[2], c.from[3]);
        headless::SetTimeOfDay(c.to[0], c.to[1], c.to[2], c.to[3]);
        headless::Type("x");
        ShowExitReport();
        const std::string line = std::string("Doba spusteni programu: ") + c.shown;
        EXPECT_EQ(Console(), line + "\n" + kCredit);
        EXPECT_EQ(endTime.hour, c.to[0]);
        EXPECT_EQ(endTime.minute, c.to[1]);
        EXPECT_EQ(endTime.second, c.to[2]);
    }
}

TEST_F(ExitReportTest, LeavesGraphicsAndWaitsForAKeyWithTheReportOnTheTextScreen) {
    StartAt(10, 0, 0, 50);
    headless::SetTimeOfDay(10, 1, 2, 50);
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
    WriteFile("vusk.zsn", {3, 0, 0xB8, 0x01, 0, 0});  // 440 Hz and a rest
    SetIntVec(kTimerVector, &TickHandler);
    settings.soundOn = 'Y';
    StartTune();
    headless::Advance(200 * headless::kMs);
    ASSERT_FALSE(headless::SpeakerLog().empty());
    headless::Type("x");
    ShowExitReport();
    EXPECT_EQ(GetIntVec(kTimerVector), &TickHandler);
    EXPECT_FALSE(SpeakerOn());
    EXPECT_EQ(HeapInUse(), 0u);
}

}  // namespace
