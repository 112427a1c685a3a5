// One fixture for every test that runs on the headless PC: a fresh PC, a
// fresh game state and a fresh working directory holding the driver file.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/game_reset.hpp"
#include "state/game_state.hpp"
#include "platform/pc/calls.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/headless/headless.hpp"

class PcTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        ResetGameState();
        home_ = std::filesystem::current_path();
        char pattern[] = "/tmp/vusk-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::copy_file(std::filesystem::path(VUSK_GAME_DIR) / "EGAVGA.BGI", dir_ / "EGAVGA.BGI");
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

    // Opens the surface as the game does.
    void OpenGraphics() {
        InitGraph(0, 0, "");
        ASSERT_EQ(GraphResult(), grOk);
    }
    static int Pixel(int x, int y) { return GetPixel(x, y); }
    // Runs f and returns the exit code it stopped with; -1 when it returned.
    static int ExitCode(const std::function<void()>& f) {
        try {
            f();
        } catch (const headless::HaltException& halt) {
            return halt.code;
        }
        return -1;
    }
    static std::string Console() { return headless::ConsoleOutput(); }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadFile(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Counts the pixels of a colour in a rectangle (inclusive).
    static int CountColour(int x1, int y1, int x2, int y2, int colour) {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += GetPixel(x, y) == colour;
        return n;
    }

    std::filesystem::path home_;
    std::filesystem::path dir_;
};
