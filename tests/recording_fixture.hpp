// A headless PC with the game's key file and tune beside its driver file,
// for a match that is recorded and played again; the recorder and the
// tune's memory are put back after each test.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "files/tune.hpp"
#include "platform/pc/heap.hpp"
#include "record/recorder.hpp"
#include "tests/pc_fixture.hpp"

// The player's report lines (player::Options::report = &Collect).
inline std::vector<std::string> lines;
inline void Collect(std::string_view line) { lines.emplace_back(line); }

class RecordingTest : public PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        lines.clear();
        for (const char* name : {"vusk.cfg", "vusk.zsn"})
            std::filesystem::copy_file(std::filesystem::path(VUSK_GAME_DIR) / name, dir_ / name);
    }
    void TearDown() override {
        recorder::Stop();
        FreeTune();
        PcTest::TearDown();
    }
    // The game's tune memory, freed before the game runs again.
    static void FreeTune() {
        if (tuneBuffer) FreeMem(tuneBuffer, kTuneBufferBytes);
        tuneBuffer = nullptr;
    }
};
