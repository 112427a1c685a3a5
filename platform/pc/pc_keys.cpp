#include "platform/pc/pc_keys.hpp"

#include "platform/pc/cp437.hpp"

namespace {

// The keys that type, by scan code, as the US layout has them.
struct UsKey {
    uint8_t scan;
    char plain;
    char shifted;
    uint8_t control;  // with Ctrl; 0 for none
};

constexpr UsKey kUsKeys[] = {
    {2, '1', '!', 0},    {3, '2', '@', 0},     {4, '3', '#', 0},     {5, '4', '$', 0},   {6, '5', '%', 0},
    {7, '6', '^', 30},   {8, '7', '&', 0},     {9, '8', '*', 0},     {10, '9', '(', 0},  {11, '0', ')', 0},
    {12, '-', '_', 31},  {13, '=', '+', 0},    {16, 'q', 'Q', 17},   {17, 'w', 'W', 23}, {18, 'e', 'E', 5},
    {19, 'r', 'R', 18},  {20, 't', 'T', 20},   {21, 'y', 'Y', 25},   {22, 'u', 'U', 21}, {23, 'i', 'I', 9},
    {24, 'o', 'O', 15},  {25, 'p', 'P', 16},   {26, '[', '{', 27},   {27, ']', '}', 29}, {30, 'a', 'A', 1},
    {31, 's', 'S', 19},  {32, 'd', 'D', 4},    {33, 'f', 'F', 6},    {34, 'g', 'G', 7},  {35, 'h', 'H', 8},
    {36, 'j', 'J', 10},  {37, 'k', 'K', 11},   {38, 'l', 'L', 12},   {39, ';', ':', 0},  {40, '\'', '"', 0},
    {41, '`', '~', 0},   {43, '\\', '|', 28},  {44, 'z', 'Z', 26},   {45, 'x', 'X', 24}, {46, 'c', 'C', 3},
    {47, 'v', 'V', 22},  {48, 'b', 'B', 2},    {49, 'n', 'N', 14},   {50, 'm', 'M', 13}, {51, ',', '<', 0},
    {52, '.', '>', 0},   {53, '/', '?', 0},    {57, ' ', ' ', ' '},
    {86, 0, 0, 0},  // the US layout has no key here: no chords of its own
};

// F1..F10 and F11, F12: plain, Shift, Ctrl, Alt.
struct FunctionKey {
    uint8_t scan, plain, shifted, control, alt;
};
constexpr FunctionKey kFunctionKeys[] = {
    {59, 59, 84, 94, 104},  {60, 60, 85, 95, 105},    {61, 61, 86, 96, 106},    {62, 62, 87, 97, 107},
    {63, 63, 88, 98, 108},  {64, 64, 89, 99, 109},    {65, 65, 90, 100, 110},   {66, 66, 91, 101, 111},
    {67, 67, 92, 102, 112}, {68, 68, 93, 103, 113},   {87, 133, 135, 137, 139}, {88, 134, 136, 138, 140},
};

// The cursor block and the keypad that doubles it: Ctrl codes and digits.
struct CursorKey {
    uint8_t scan, control;
    char digit;
};
constexpr CursorKey kCursorKeys[] = {
    {71, 119, '7'}, {72, 72, '8'}, {73, 132, '9'}, {75, 115, '4'}, {76, 0, '5'}, {77, 116, '6'},
    {79, 117, '1'}, {80, 80, '2'}, {81, 118, '3'}, {82, 82, '0'},  {83, 83, '.'},
};

struct Name {
    std::string_view name;
    PcKey key;
};
constexpr Name kNames[] = {
    {"escape", pc_key::kEscape},   {"backspace", pc_key::kBackspace},  {"tab", pc_key::kTab},
    {"enter", pc_key::kEnter},     {"space", pc_key::kSpace},          {"extra", pc_key::kExtra},
    {"home", pc_key::kHome},       {"up", pc_key::kUp},                {"pageup", pc_key::kPageUp},
    {"left", pc_key::kLeft},       {"right", pc_key::kRight},          {"end", pc_key::kEnd},
    {"down", pc_key::kDown},       {"pagedown", pc_key::kPageDown},    {"insert", pc_key::kInsert},
    {"delete", pc_key::kDelete},   {"kp0", pc_key::kKeypad0},          {"kp1", pc_key::kKeypad1},
    {"kp2", pc_key::kKeypad2},     {"kp3", pc_key::kKeypad3},          {"kp4", pc_key::kKeypad4},
    {"kp5", pc_key::kKeypad5},     {"kp6", pc_key::kKeypad6},          {"kp7", pc_key::kKeypad7},
    {"kp8", pc_key::kKeypad8},     {"kp9", pc_key::kKeypad9},          {"kp.", pc_key::kKeypadPeriod},
    {"kp/", pc_key::kKeypadDivide}, {"kp*", pc_key::kKeypadMultiply}, {"kp-", pc_key::kKeypadMinus},
    {"kp+", pc_key::kKeypadPlus},  {"kpenter", pc_key::kKeypadEnter},
    {"f1", {59}}, {"f2", {60}}, {"f3", {61}}, {"f4", {62}}, {"f5", {63}}, {"f6", {64}},
    {"f7", {65}}, {"f8", {66}}, {"f9", {67}}, {"f10", {68}}, {"f11", {87}}, {"f12", {88}},
};

constexpr PcKeystroke kNothing{};
constexpr PcKeystroke Key(uint8_t character, uint8_t scan) { return {true, character, scan}; }
constexpr PcKeystroke Extended(uint8_t scan) { return {true, 0, scan}; }

const UsKey* UsKeyAt(PcKey key) {
    if (key.prefixed) return nullptr;
    for (const UsKey& k : kUsKeys) {
        if (k.scan == key.scan) return &k;
    }
    return nullptr;
}

// The US key that types c unshifted; null for none.
const UsKey* UsKeyWithPlain(char32_t c) {
    for (const UsKey& k : kUsKeys) {
        if (k.plain != 0 && static_cast<char32_t>(k.plain) == c) return &k;
    }
    return nullptr;
}

// The place of the US key that types c unshifted; {} for none.
PcKey UsPlaceOf(char32_t c) {
    const UsKey* k = UsKeyWithPlain(c);
    return k ? PcKey{k->scan} : PcKey{};
}

constexpr bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Shift or Caps Lock on a Latin-1 letter.
constexpr char32_t Capital(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
}

// Right Alt told apart: AltGr where it types a character that is not the
// key's own, else Alt (with Ctrl too: a chord, where Alt wins as on the PC).
PcModifiers Resolved(PcModifiers m, char32_t typed, char32_t plain) {
    if (!m.rightAlt) return m;
    const bool own = typed == 0 || typed == plain || typed == Capital(plain);
    if (!m.alt && !m.ctrl && !own) {
        m.altGr = true;
    } else {
        m.alt = true;
    }
    return m;
}

// The key's own character with Shift and Caps Lock, for a key whose text
// never came: letters by Caps Lock and Shift, the US characters as the US
// layout shifts them, the others as they are.
char32_t StandIn(char32_t plain, const PcModifiers& m) {
    if (plain < 0x80 && !(plain >= 'a' && plain <= 'z')) {
        const UsKey* us = UsKeyWithPlain(plain);
        return us && m.shift ? static_cast<char32_t>(us->shifted) : plain;
    }
    return m.shift != m.capsLock ? Capital(plain) : plain;
}

// A Ctrl or Alt chord on a typing key as the US key us gives it, at the
// scan code of the key's own place.
PcKeystroke ChordOf(const UsKey& us, const PcModifiers& m, uint8_t scan) {
    const bool letter = us.plain >= 'a' && us.plain <= 'z';
    if (m.alt) {
        if (letter) return Extended(scan);
        if (us.plain == ' ') return Key(' ', scan);
        if (us.plain >= '1' && us.plain <= '9') return Extended(static_cast<uint8_t>(120 + us.plain - '1'));
        if (us.plain == '0') return Extended(129);
        if (us.plain == '-') return Extended(130);
        if (us.plain == '=') return Extended(131);
        return kNothing;
    }
    if (us.plain == '2') return Extended(3);  // Ctrl+@ is NUL, which reads as 0, 3
    return us.control ? Key(us.control, scan) : kNothing;
}

// A chord by the layout's Latin letter or US character on the key (Ctrl+A
// on the A of a French layout); where that makes none, and on the top row,
// whose keys are digits for chords too, by the US key at the place.
PcKeystroke Chord(PcKey key, const UsKey& place, const PcModifiers& m, char32_t character) {
    if (key.scan < 2 || key.scan > 11) {
        const char32_t c = character >= 'A' && character <= 'Z' ? character + 0x20 : character;
        if (const UsKey* us = c != 0 ? UsKeyWithPlain(c) : nullptr) {
            const PcKeystroke code = ChordOf(*us, m, key.scan);
            if (code.valid) return code;
        }
    }
    return ChordOf(place, m, key.scan);
}

PcKeystroke Cursor(const CursorKey& c, bool ctrl) {
    if (c.scan == 76) return kNothing;  // keypad 5 without Num Lock
    return Extended(ctrl ? c.control : c.scan);
}

PcKeystroke OtherKey(PcKey key, const PcModifiers& m) {
    for (const FunctionKey& f : kFunctionKeys) {
        if (!key.prefixed && key.scan == f.scan) {
            return Extended(m.alt ? f.alt : m.ctrl ? f.control : m.shift ? f.shifted : f.plain);
        }
    }
    for (const CursorKey& c : kCursorKeys) {
        if (key.scan != c.scan) continue;
        if (key.prefixed) return Cursor(c, m.ctrl);
        if (m.alt) return kNothing;  // Alt with keypad digits composes a code on the PC
        // Shift turns the keypad the other way round, as on the PC.
        if (m.numLock != m.shift && !m.ctrl) return Key(static_cast<uint8_t>(c.digit), c.scan);
        return Cursor(c, m.ctrl);
    }
    if (key == pc_key::kEnter || key == pc_key::kKeypadEnter) return Key(m.ctrl ? 10 : 13, 28);
    if (key == pc_key::kEscape) return Key(27, 1);
    if (key == pc_key::kBackspace) return Key(m.ctrl ? 127 : 8, 14);
    if (key == pc_key::kTab) return m.shift ? Extended(15) : Key(9, 15);
    if (key == pc_key::kKeypadDivide) return Key('/', 53);
    if (key == pc_key::kKeypadMultiply) return Key('*', 55);
    if (key == pc_key::kKeypadMinus) return Key('-', 74);
    if (key == pc_key::kKeypadPlus) return Key('+', 78);
    return kNothing;
}

}  // namespace

PcKey PcKeyByUsName(std::string_view name) {
    if (name.size() == 1) return UsPlaceOf(static_cast<unsigned char>(name[0]));
    for (const Name& n : kNames) {
        if (n.name == name) return n.key;
    }
    return {};
}

PcKeystroke TranslatePcKey(const PcKeyPress& press, char32_t typed) {
    const PcKey key = press.key.scan != 0 ? press.key : UsPlaceOf(press.plain);
    const char32_t plain = press.plain;
    const PcModifiers m = Resolved(press.modifiers, typed, plain);
    const UsKey* place = UsKeyAt(key);
    if (!place) return OtherKey(key, m);
    if (m.ctrl || (m.alt && !m.altGr)) return Chord(key, *place, m, plain != 0 ? plain : typed);
    if (key.scan >= 2 && key.scan <= 11 && !m.altGr) {
        // The top row stays digits where the layout needs Shift for them
        // (French, Czech): its plain characters are not digits there.
        const bool digit = typed != 0 ? !m.shift || IsDigit(typed) : !m.shift || !IsDigit(plain);
        if (digit) return Key(static_cast<uint8_t>(place->plain), key.scan);
    }
    // No text: a dead key (no character of its own), or text that an input
    // method sends later, for which the key's own character stands in.
    const char32_t c = typed != 0 ? typed : plain != 0 ? StandIn(plain, m) : 0;
    const int byte = c != 0 ? Cp437FromUnicode(c) : -1;
    return byte > 0 ? Key(static_cast<uint8_t>(byte), key.scan) : kNothing;
}
