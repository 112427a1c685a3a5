// The settings screen as the program first shows it, on the headless PC:
// the picture that the page must show pixel for pixel.
//   settings_frame GAME_DIR OUT [KEYS]
// runs the program in a scratch directory with GAME_DIR's driver file and
// key file (or KEYS: sixteen characters, four a player) until the settings
// screen waits for a key, and writes its 640x480 colour indices to OUT.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "platform/pc/graphics.hpp"
#include "platform/headless/headless.hpp"
#include "program/match_loop.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: settings_frame GAME_DIR OUT [KEYS]\n";
        return 2;
    }
    const fs::path out = fs::absolute(argv[2]);
    const fs::path scratch = fs::temp_directory_path() / ("settings_frame." + std::to_string(::getpid()));
    fs::create_directories(scratch);
    fs::copy_file(fs::path(argv[1]) / "EGAVGA.BGI", scratch / "EGAVGA.BGI");
    if (argc == 4 && std::string(argv[3]).size() == 16) {
        std::ofstream(scratch / "vusk.cfg", std::ios::binary) << argv[3];
    } else if (argc == 4) {
        std::cerr << "settings_frame: KEYS must be sixteen characters\n";
        return 2;
    } else {
        fs::copy_file(fs::path(argv[1]) / "vusk.cfg", scratch / "vusk.cfg");
    }
    fs::current_path(scratch);
    headless::Reset();
    int code = 0;
    try {
        RunMatchLoop();
    } catch (const headless::ScriptExhausted&) {
        // The settings screen waits for a key: the picture is complete.
    } catch (const headless::HaltException& halt) {
        code = halt.code;
    }
    fs::current_path(out.parent_path());
    fs::remove_all(scratch);
    if (code != 0 || !GraphicsOpen()) {
        std::cerr << "settings_frame: the program ended with exit code " << code << " before its settings screen\n";
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(Screen().data()), static_cast<std::streamsize>(Screen().size()));
    return file ? 0 : 1;
}
