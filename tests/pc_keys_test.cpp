// The keystrokes of PC keys, shared by every host: one table of what a
// player presses and what lands in the keyboard buffer.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/pc_keys.hpp"

namespace {

// Modifier letters: s Shift, c Ctrl, a Alt, g AltGr, r right Alt (AltGr or
// Alt, untold), C Caps Lock, n Num Lock.
PcModifiers Mods(std::string_view letters) {
    PcModifiers m;
    for (char l : letters) {
        switch (l) {
            case 's': m.shift = true; break;
            case 'c': m.ctrl = true; break;
            case 'a': m.alt = true; break;
            case 'g': m.altGr = true; break;
            case 'r': m.rightAlt = true; break;
            case 'C': m.capsLock = true; break;
            case 'n': m.numLock = true; break;
            default: ADD_FAILURE() << "modifier " << l;
        }
    }
    return m;
}

struct Case {
    const char* key;  // the US name of the place; "" for a key the host cannot place
    const char* mods;
    char32_t typed;
    bool valid;
    int character;
    int scan;
    char32_t plain = 0;  // the layout's own character on the key, where the host knows it
};

constexpr int kX = 0;  // extended: the code is the scan code

constexpr Case kCases[] = {
    // US letters and punctuation as typed.
    {"a", "", U'a', true, 'a', 30},
    {"a", "s", U'A', true, 'A', 30},
    {"a", "C", U'A', true, 'A', 30},
    {"/", "s", U'?', true, '?', 53},
    {"space", "", U' ', true, ' ', 57},
    // Another layout: the character it prints, at the key's own place.
    {"q", "", U'a', true, 'a', 16},          // French A on the US Q
    {";", "", U'ö', true, 0x94, 39},         // German ö
    {"'", "", U'ä', true, 0x84, 40},
    {"q", "g", U'@', true, '@', 16},         // German AltGr+Q
    {"extra", "", U'<', true, '<', 86},
    {"e", "g", U'€', false, 0, 0},           // code page 437 has no euro sign
    {"[", "", 0, false, 0, 0},               // a dead key
    {"f", "", U'а', false, 0, 0},            // Cyrillic: not in code page 437
    // The top row: digits even where the layout shifts them (French).
    {"1", "", U'&', true, '1', 2},
    {"1", "s", U'1', true, '1', 2},
    {"1", "s", U'!', true, '!', 2},          // US Shift+1
    {"2", "g", U'~', true, '~', 3},          // French AltGr+2
    {"0", "", U'0', true, '0', 11},
    // Ctrl and Alt chords: the layout's letter, else the US key at the place.
    {"a", "c", U'a', true, 1, 30},
    {"z", "cs", U'Z', true, 26, 44},
    {"q", "c", U'a', true, 1, 16},           // French Ctrl+A
    {"f", "c", U'а', true, 6, 33},           // Cyrillic: Ctrl+F by place
    {"[", "c", U'[', true, 27, 26},
    {"6", "cs", U'^', true, 30, 7},
    {"2", "c", U'2', true, kX, 3},           // Ctrl+@
    {"1", "c", U'1', false, 0, 0},
    {"x", "a", U'x', true, kX, 45},
    {"3", "a", U'3', true, kX, 122},
    {"0", "a", U'0', true, kX, 129},
    {"=", "a", U'=', true, kX, 131},
    {"space", "a", U' ', true, ' ', 57},
    {",", "a", U',', false, 0, 0},
    // Keys that type nothing follow the PC's codes.
    {"enter", "", 0, true, 13, 28},
    {"kpenter", "c", 0, true, 10, 28},
    {"escape", "", 0, true, 27, 1},
    {"backspace", "", 0, true, 8, 14},
    {"backspace", "c", 0, true, 127, 14},
    {"tab", "", 0, true, 9, 15},
    {"tab", "s", 0, true, kX, 15},
    {"up", "", 0, true, kX, 72},
    {"down", "", 0, true, kX, 80},
    {"left", "", 0, true, kX, 75},
    {"right", "", 0, true, kX, 77},
    {"home", "", 0, true, kX, 71},
    {"end", "", 0, true, kX, 79},
    {"pageup", "", 0, true, kX, 73},
    {"pagedown", "", 0, true, kX, 81},
    {"insert", "", 0, true, kX, 82},
    {"delete", "", 0, true, kX, 83},
    {"left", "c", 0, true, kX, 115},
    {"pageup", "c", 0, true, kX, 132},
    {"f1", "", 0, true, kX, 59},
    {"f10", "", 0, true, kX, 68},
    {"f11", "", 0, true, kX, 133},
    {"f12", "", 0, true, kX, 134},
    {"f1", "s", 0, true, kX, 84},
    {"f2", "c", 0, true, kX, 95},
    {"f12", "a", 0, true, kX, 140},
    // The keypad: digits with Num Lock, Shift turning it round.
    {"kp8", "n", 0, true, '8', 72},
    {"kp8", "", 0, true, kX, 72},
    {"kp8", "ns", 0, true, kX, 72},
    {"kp8", "s", 0, true, '8', 72},
    {"kp.", "n", 0, true, '.', 83},
    {"kp5", "", 0, false, 0, 0},
    {"kp5", "n", 0, true, '5', 76},
    {"kp7", "na", 0, false, 0, 0},
    {"kp/", "", 0, true, '/', 53},
    {"kp*", "", 0, true, '*', 55},
    {"kp-", "", 0, true, '-', 74},
    {"kp+", "", 0, true, '+', 78},
    // Right Alt: AltGr where it types another character than the key's own.
    {"q", "r", U'@', true, '@', 16, U'q'},   // German AltGr+Q
    {"e", "r", U'€', false, 0, 0, U'e'},
    {"m", "r", U'm', true, kX, 50, U'm'},    // Alt+M
    {"q", "cr", U'@', true, kX, 16, U'q'},   // Ctrl with it: Alt+Q
    {"f1", "r", 0, true, kX, 104},
    // No text came: the key's own character, shifted, stands in for it.
    {";", "", 0, true, 0x94, 39, U'ö'},
    {";", "s", 0, true, 0x99, 39, U'ö'},
    {";", "C", 0, true, 0x99, 39, U'ö'},
    {"y", "s", 0, true, 'Z', 21, U'z'},      // German Z
    {"=", "s", 0, true, '+', 13, U'='},
    {"1", "s", 0, true, '!', 2, U'1'},
    {"0", "", 0, true, '0', 11, U'0'},
    {"2", "", 0, true, '2', 3, U'ě'},        // Czech: a digit all the same
    {";", "", 0, false, 0, 0, U'ů'},
    // Chords by the key's own character, the top row by its digits.
    {"1", "a", U'&', true, kX, 120, U'1'},   // French Alt+1
    {"1", "a", U'&', true, kX, 120},
    {"6", "c", U'-', true, 30, 7},           // French Ctrl+6, not Ctrl+-
    {"q", "c", 0, true, 1, 16, U'a'},        // French Ctrl+A
    {"/", "a", U'-', true, kX, 130, U'-'},   // German Alt+-
    {"m", "c", U',', true, 13, 50, U','},    // French: no Ctrl+, so the US Ctrl+M
    {"extra", "c", U'<', false, 0, 0},       // no US key there
    // A key the host cannot place: the US key that types its character.
    {"", "s", U'?', true, '?', 53, U'/'},
    {"", "", 0, true, 'e', 18, U'e'},
    {"", "", U'ö', false, 0, 0, U'ö'},       // no US key types it
};

TEST(PcKeys, KeystrokesOfTheTable) {
    for (const Case& c : kCases) {
        const PcKey key = PcKeyByUsName(c.key);
        ASSERT_TRUE(key.scan != 0 || *c.key == 0) << c.key;
        const PcKeystroke got = TranslatePcKey({key, Mods(c.mods), c.plain}, c.typed);
        const PcKeystroke want = c.valid ? PcKeystroke{true, static_cast<uint8_t>(c.character), static_cast<uint8_t>(c.scan)}
                                         : PcKeystroke{};
        EXPECT_EQ(got, want) << c.key << " with '" << c.mods << "' typing U+" << std::hex << static_cast<uint32_t>(c.typed)
                             << ": got " << std::dec << got.valid << " " << int(got.character) << " " << int(got.scan);
    }
}

TEST(PcKeys, PlacesOfTheCursorBlockAndKeypadDiffer) {
    EXPECT_EQ(PcKeyByUsName("up"), (PcKey{72, true}));
    EXPECT_EQ(PcKeyByUsName("kp8"), (PcKey{72, false}));
    EXPECT_EQ(PcKeyByUsName("nonsense").scan, 0);
}

}  // namespace
