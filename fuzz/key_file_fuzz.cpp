// The key file reader on any bytes: vusk.cfg in the working directory,
// ReadKeyFile through the headless PC, then WriteKeyFile.
#include <cstring>

#include "tests/game_reset.hpp"
#include "state/game_state.hpp"
#include "files/key_file.hpp"
#include "fuzz/fuzz_pc.hpp"
#include "platform/headless/headless.hpp"

namespace {

// Uses WriteKeyFile's layout, so the result compares directly with file bytes: player 3's left key
// lands at (3 - 1) * 4 + 2 = 10.
void KeysInto(uint8_t* out) {
    for (int n = 1; n <= 4; ++n) {
        out[(n - 1) * 4 + 0] = players[n].keyUp;
        out[(n - 1) * 4 + 1] = players[n].keyDown;
        out[(n - 1) * 4 + 2] = players[n].keyLeft;
        out[(n - 1) * 4 + 3] = players[n].keyRight;
    }
}

// Sixteen different values, 0xA1 to 0xD4, so that a key left alone can be told from its
// neighbours.
void MarkKeys() {
    for (int n = 1; n <= 4; ++n) {
        players[n].keyUp = static_cast<uint8_t>(0xA0 + n);
        players[n].keyDown = static_cast<uint8_t>(0xB0 + n);
        players[n].keyLeft = static_cast<uint8_t>(0xC0 + n);
        players[n].keyRight = static_cast<uint8_t>(0xD0 + n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_pc::EnterWorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_pc::Check;
    const int freeFd = fuzz_pc::LowestFreeFd();
    headless::Reset();
    ResetGameState();
    // Marked after the reset, so that the marks are what ReadKeyFile finds and what the copy in
    // before holds.
    MarkKeys();
    uint8_t before[16];
    KeysInto(before);
    fuzz_pc::WriteFile("vusk.cfg", data, size);

    int code = -1;
    try {
        ReadKeyFile();
    } catch (const headless::HaltException& halt) {
        code = halt.code;
    }
    // Whole groups of four are read until player 4 is done or the file ends;
    // a group cut short is a read error.
    const bool cutShort = size < 16 && size % 4 != 0;
    // Six bytes fill player 1 and two keys of player 2, then the third read halts with 100. An
    // empty file halts nothing, and a 17th byte is never read.
    Check(code == (cutShort ? 100 : -1), "ReadKeyFile stopped as it should not");
    // The offset's last two digits are left open, as they depend on which key of the group was
    // missing.
    if (cutShort) Check(headless::ConsoleOutput().rfind("Runtime error 100 at 2A10:00", 0) == 0, "read error report");
    uint8_t keys[16];
    KeysInto(keys);
    const size_t read = size < 16 ? size : 16;
    Check(std::memcmp(keys, data, read) == 0, "keys are not the file's bytes");
    Check(std::memcmp(keys + read, before + read, 16 - read) == 0, "keys past the file's end changed");
    // Holds after a halt too, when the exception has skipped ReadKeyFile's own Close.
    Check(fuzz_pc::LowestFreeFd() == freeFd, "a file stayed open after ReadKeyFile");

    if (code == -1) {
        WriteKeyFile();
        const std::string written = fuzz_pc::ReadFile("vusk.cfg");
        // Four bytes must grow to sixteen, with the marks of players 2 to 4 behind them; forty
        // must be cut to sixteen.
        Check(written.size() == 16 && std::memcmp(written.data(), keys, 16) == 0, "WriteKeyFile wrote other keys");
        Check(fuzz_pc::LowestFreeFd() == freeFd, "a file stayed open after WriteKeyFile");
    }
    return 0;
}
