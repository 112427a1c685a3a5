// A long run of the whole program: four computer players over thousands of
// rounds at speed 3, the levels changing every match, with the memory flat.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "program/match_loop.hpp"
#include "files/tune.hpp"
#include "platform/pc/heap.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/speaker.hpp"
#include "platform/pc/timer.hpp"
#include "screens/settings_screen.hpp"
#include "tests/pc_fixture.hpp"
#include "tests/sanitized.hpp"


namespace {

#ifdef VUSK_SANITIZED
constexpr int kDefaultRounds = 300;  // the sanitizers make every round slower
#else
constexpr int kDefaultRounds = 3000;
#endif

int Rounds() {
    const char* env = std::getenv("VUSK_SOAK_ROUNDS");
    return env ? std::max(30, std::atoi(env)) : kDefaultRounds;
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

bool AllOut() {
    for (int i = 1; i <= 4; ++i)
        if (players[i].isOut == 0) return false;
    return true;
}

bool MatchWon() {
    for (int i = 1; i <= 4; ++i)
        if (players[i].wins >= settings.winsToEnd) return true;
    return false;
}

// The players at the keyboard, as a resident program on the timer tick:
// they set up each match, press ENTER when a round is over or the final
// score is shown, and ESC after the last round. Every eighth match has the
// tune on; the tune player then holds the tick, so an ESC typed in advance
// ends that match after a few seconds.
struct AutoPlayer {
    int target = 0;
    int rounds = 0;
    int matches = 0;
    int tuneMatches = 0;
    int uncleanSettings = 0;
    long residentAtFirstThird = 0;
    long residentAtEnd = 0;
    size_t heapAtStart = 0;
    bool leaving = false;
    int64_t idleTicks = 0;
    std::deque<uint8_t> queue;
};
AutoPlayer autoPlayer;

void Press(uint8_t character) {
    PushKey(character, 0);
    autoPlayer.idleTicks = 0;
}

void PressKeys() {
    AutoPlayer& a = autoPlayer;
    // No round of four lasts a virtual hour.
    if (++a.idleTicks > 65'000) throw std::runtime_error("the soak is stuck");
    if (!KeyBufferEmpty()) return;
    if (!a.queue.empty()) {
        const uint8_t key = a.queue.front();
        a.queue.pop_front();
        if (key == '\r' && settings.soundOn == 'Y') {
            ++a.tuneMatches;
            headless::TypeAt(headless::Now() + 3 * headless::kSecond, 27);
        }
        return Press(key);
    }
    if (a.leaving) return Press(' ');  // the exit report's key
    if (lastKey == 100) {              // a settings screen that has read nothing yet
        // The tune of the match before is stopped, its buffer given back.
        if (HeapInUse() != a.heapAtStart || SpeakerOn()) ++a.uncleanSettings;
        if (a.rounds >= a.target) {
            a.leaving = true;
            return Press(27);
        }
        if (a.matches == 0) {
            // Four players, all the computer, speed 3, 12 wins to end.
            a.queue = {'p', 'p', '1', '2', '3', '4', 'g'};
            for (int i = 0; i < 7; ++i) a.queue.push_back('w');
        }
        a.queue.push_back('l');  // the next level
        if ((settings.soundOn == 'Y') != (a.matches % 8 == 4)) a.queue.push_back('s');
        a.queue.push_back('\r');
        ++a.matches;
        return PressKeys();
    }
    // lastKey stays 55 from the round set-up on, as no computer reads a key.
    if (lastKey == 55 && (AllOut() || MatchWon())) {
        ++a.rounds;
        if (a.rounds == a.target / 3) a.residentAtFirstThird = ResidentBytes();
        if (a.rounds < a.target) return Press('\r');
        // The last round: ESC leaves the match, and on the settings screen the program.
        a.residentAtEnd = ResidentBytes();
        Press(27);
    }
}

class SoakTest : public PcTest {};

TEST_F(SoakTest, FourComputersPlayThousandsOfRoundsWithTheMemoryFlat) {
    std::vector<uint8_t> keys;
    for (const auto& player : kDefaultKeys) keys.insert(keys.end(), player.begin(), player.end());
    WriteFile("vusk.cfg", keys);
    std::filesystem::copy_file(std::filesystem::path(VUSK_GAME_DIR) / "vusk.zsn", dir_ / "vusk.zsn");
    autoPlayer = {};
    autoPlayer.target = Rounds();
    autoPlayer.heapAtStart = HeapInUse();
    SetIntVec(kTimerVector, &PressKeys);

    EXPECT_EQ(ExitCode(RunMatchLoop), 0);

    const AutoPlayer& a = autoPlayer;
    std::printf("soak: %d rounds in %d matches (%d with the tune), %.0f virtual minutes, resident %ld kB after round %d, "
                "%ld kB at the end\n",
                a.rounds, a.matches, a.tuneMatches, headless::Now() / 60e9, a.residentAtFirstThird / 1024,
                a.target / 3, a.residentAtEnd / 1024);
    EXPECT_EQ(a.rounds, a.target);
    EXPECT_GT(a.matches, a.target / (4 * 12));  // matches ended on the final score
    EXPECT_EQ(settings.playerCount, 4);
    EXPECT_EQ(settings.gameSpeed, 3);
    EXPECT_GT(a.tuneMatches, 0);
    EXPECT_EQ(a.uncleanSettings, 0) << "a settings screen found the tune's buffer held or the speaker on";
    int tones = 0;
    for (const auto& e : headless::SpeakerLog()) tones += e.on;
    EXPECT_GT(tones, 5 * a.tuneMatches) << "the tune did not play";
    EXPECT_EQ(HeapInUse(), a.heapAtStart);
    EXPECT_EQ(ReadFile("vusk.cfg"), keys);
    EXPECT_NE(Console().find("Thank you for playing VUSK"), std::string::npos);
    EXPECT_EQ(GetIntVec(kTimerVector), &DefaultTimerHandler);
    EXPECT_FALSE(SpeakerOn());
#ifndef VUSK_SANITIZED
    // The sanitizers hold freed memory back on purpose; without them the
    // resident size of the last rounds is that of the first ones.
    ASSERT_GT(a.residentAtFirstThird, 0);
    EXPECT_LT(a.residentAtEnd - a.residentAtFirstThird, 512L << 10)
        << "resident " << a.residentAtFirstThird << " after round " << a.target / 3 << ", " << a.residentAtEnd
        << " after round " << a.target;
#endif
}

}  // namespace
