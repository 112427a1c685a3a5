#include "files/key_file.hpp"

#include <array>
#include <cstdint>

#include "platform/pc/calls.hpp"
#include "state/game_state.hpp"
#include "state/shared_keys.hpp"
#include "platform/pc/dos_file.hpp"

// Call sites of this file's runtime errors (segment 2A10):
//   0010 open vusk.cfg        0020 end-of-file test      0030..0060 read up/down/left/right
//   0070 close after reading  0080 open for writing      0090 create a missing vusk.cfg
//   00A0 write the sixteen keys                          00B0 cut to sixteen bytes
//   00C0 commit to disk       00D0 close after writing
namespace {

constexpr uint16_t kSegment = 0x2A10;
constexpr const char* kKeyFileName = "vusk.cfg";

void ReadKeyByte(DosFile& file, uint8_t& key, uint16_t offset) { BlockRead(file, &key, 1, {kSegment, offset}); }

}  // namespace

void ReadKeyFile() {
    DosFile file;
    Assign(file, kKeyFileName);
    Reset(file, {kSegment, 0x0010});
    // Bytes past player 4 belong to no one and are left unread.
    int n = 0;
    while (n < 4 && !Eof(file, {kSegment, 0x0020})) {
        ++n;
        ReadKeyByte(file, players[n].keyUp, 0x0030);
        ReadKeyByte(file, players[n].keyDown, 0x0040);
        ReadKeyByte(file, players[n].keyLeft, 0x0050);
        ReadKeyByte(file, players[n].keyRight, 0x0060);
    }
    Close(file, {kSegment, 0x0070});
    ShareSteeringKeys();
}

void WriteKeyFile() {
    std::array<uint8_t, 16> keys{};
    for (int n = 1; n <= 4; ++n) {
        keys[(n - 1) * 4 + 0] = players[n].keyUp;
        keys[(n - 1) * 4 + 1] = players[n].keyDown;
        keys[(n - 1) * 4 + 2] = players[n].keyLeft;
        keys[(n - 1) * 4 + 3] = players[n].keyRight;
    }
    // Written over the old keys in place and cut only then: the file never
    // holds fewer than sixteen bytes, a full disk finds the blocks it needs
    // already there, and links, mode and owner stay as the player set them.
    // A missing one is made whole at the Close (dos_file.hpp).
    DosFile file;
    Assign(file, kKeyFileName);
    if (!OpenForWriting(file, {kSegment, 0x0080})) Create(file, {kSegment, 0x0090});
    BlockWrite(file, keys.data(), keys.size(), {kSegment, 0x00A0});
    Truncate(file, {kSegment, 0x00B0});
    CommitFile(file, {kSegment, 0x00C0});
    Close(file, {kSegment, 0x00D0});
}
