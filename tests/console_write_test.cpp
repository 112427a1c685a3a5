// A console that takes nothing (standard output on a full disk or a closed
// pipe): the write that fails stops the program with runtime error 101 at
// its call site; a stop already under way keeps its own exit code.
#include <string>
#include <vector>

#include "platform/pc/console.hpp"
#include "program/match_loop.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"

namespace {

std::string TextRow(int row) {
    const auto& cells = TextScreenCells()[static_cast<size_t>(row)];
    std::string text(cells.begin(), cells.end());
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

class ConsoleWriteTest : public PcTest {};

TEST_F(ConsoleWriteTest, AFailedWriteStopsWith101AndAStopKeepsItsCode) {
    struct Case {
        const char* what;
        bool keyFile;
        bool display;
        const char* keys;
        bool breakAtOnce;
        int code;
    };
    const Case cases[] = {
        {"the exit report's running time", true, true, "\x1b", false, 101},
        {"the start-up failure line", true, false, "", false, 101},
        // Their own lines cannot be written either, and nothing loops on it.
        {"a runtime error's line", false, true, "", false, 2},
        {"the break's ^C", true, true, "", true, 255},
    };
    std::vector<uint8_t> keys;
    for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::Reset();
        ResetGameState();
        std::filesystem::remove(dir_ / "vusk.cfg");
        if (c.keyFile) WriteFile("vusk.cfg", keys);
        if (!c.display) headless::SetDisplayAvailable(false);
        headless::Type(c.keys);
        if (c.breakAtOnce) headless::BreakAt(0);
        headless::FailStdoutWrites(true);
        EXPECT_EQ(ExitCode(RunMatchLoop), c.code);
        EXPECT_EQ(Console(), "");
    }
}

TEST_F(ConsoleWriteTest, TheReportsLinesStillReachTheTextScreen) {
    std::vector<uint8_t> keys;
    for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
    WriteFile("vusk.cfg", keys);
    headless::Type("\x1b");
    headless::FailStdoutWrites(true);
    EXPECT_EQ(ExitCode(RunMatchLoop), 101);
    ASSERT_TRUE(TextScreenShown());
    EXPECT_EQ(TextRow(0), "Doba spusteni programu: 0 min 0 sek.");
    EXPECT_EQ(TextRow(1), "Runtime error 101 at 2A30:0010.");
    EXPECT_EQ(TextRow(2), "");
}

}  // namespace
