// What the fuzz targets that play share: the game on the headless PC from
// what the player was started on, which must end in a verdict (a halt),
// never in a crash, a hang, a file left open or a file made.
#pragma once
#include <filesystem>
#include <functional>
#include <string_view>

#include "fuzz/fuzz_pc.hpp"
#include "platform/headless/headless.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/driver_file.hpp"
#include "program/match_loop.hpp"
#include "record/player.hpp"
#include "tests/game_reset.hpp"

namespace fuzz_pc {

// Longer plays (a minute of game time, many calls) are only read: playing
// them is no more than slower.
inline constexpr int64_t kFramesToPlay = 70 * 60;
inline constexpr int64_t kTicksToPlay = 20 * 60;
inline constexpr uint64_t kCallsToPlay = 200'000;

// A working directory with the driver file the player reads.
inline void EnterPlayDir() {
    EnterWorkDir();
    const std::vector<uint8_t> driver = EncodeDriverFile(DriverFile{});
    WriteFile("EGAVGA.BGI", driver.data(), driver.size());
}

inline void Quiet(std::string_view) {}

// start(options) starts the player on the input with the options given.
inline void PlayToVerdict(const std::function<void(player::Options)>& start) {
    const int freeFd = LowestFreeFd();
    headless::Reset();
    ResetGameState();
    player::Options options;
    options.name = "fuzz";
    options.report = &Quiet;
    options.driverDirectory = WorkDir().string();
    start(std::move(options));
    int code = -1;
    try {
        RunMatchLoop();
    } catch (const headless::HaltException& halt) {
        code = halt.code;
    }
    Check(code == 0 || code == 1, "the play ended with neither verdict");
    Check(!player::Playing(), "the play goes on after its verdict");
    headless::Type("x");
    Check(KeyPressed(), "the game's calls do not reach the devices after the verdict");
    Check(LowestFreeFd() == freeFd, "a file stayed open");
    Check(!std::filesystem::exists("vusk.cfg") && !std::filesystem::exists("vusk.zsn"), "the play made a file");
}

}  // namespace fuzz_pc
