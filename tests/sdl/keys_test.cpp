// Keys as a PC under DOS gives them, with the national keyboard driver
// of the player's layout.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "platform/pc/calls.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_keys.hpp"

namespace {

struct Case {
    const char* name;
    SDL_Scancode place;  // the physical key
    SDL_Keycode sym;     // what SDL says the layout has on it
    uint16_t mod;
    const char* typed;  // the text SDL sent behind the key, UTF-8; "" for none
    int character;      // -1: the key makes no keystroke
    int scan;
};

constexpr uint16_t kShift = KMOD_LSHIFT, kRShift = KMOD_RSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT,
                   kRAlt = KMOD_RALT, kCaps = KMOD_CAPS, kNum = KMOD_NUM;
// SDL's keysym of a dead key.
constexpr SDL_Keycode kDead = SDLK_SCANCODE_MASK;

// A US layout, with the text that X11 sends behind each key.
const Case kUsCases[] = {
    // Letters with Shift and Caps Lock.
    {"a", SDL_SCANCODE_A, SDLK_a, 0, "a", 'a', 30},
    {"Shift+a", SDL_SCANCODE_A, SDLK_a, kShift, "A", 'A', 30},
    {"right Shift+z", SDL_SCANCODE_Z, SDLK_z, kRShift, "Z", 'Z', 44},
    {"Caps q", SDL_SCANCODE_Q, SDLK_q, kCaps, "Q", 'Q', 16},
    {"Shift+Caps m", SDL_SCANCODE_M, SDLK_m, kShift | kCaps, "m", 'm', 50},
    {"Num Lock leaves letters", SDL_SCANCODE_L, SDLK_l, kNum, "l", 'l', 38},
    // Digits and punctuation; Caps Lock does not shift them.
    {"1", SDL_SCANCODE_1, SDLK_1, 0, "1", '1', 2},
    {"0", SDL_SCANCODE_0, SDLK_0, 0, "0", '0', 11},
    {"Shift+1", SDL_SCANCODE_1, SDLK_1, kShift, "!", '!', 2},
    {"Shift+2", SDL_SCANCODE_2, SDLK_2, kShift, "@", '@', 3},
    {"Shift+6", SDL_SCANCODE_6, SDLK_6, kShift, "^", '^', 7},
    {"Shift+0", SDL_SCANCODE_0, SDLK_0, kShift, ")", ')', 11},
    {"Caps 5", SDL_SCANCODE_5, SDLK_5, kCaps, "5", '5', 6},
    {"Caps ;", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, kCaps, ";", ';', 39},
    {"Shift+;", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, kShift, ":", ':', 39},
    {"Shift+'", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, kShift, "\"", '"', 40},
    {"Shift+/", SDL_SCANCODE_SLASH, SDLK_SLASH, kShift, "?", '?', 53},
    {"Shift+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, kShift, "+", '+', 13},
    {"Shift+`", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, kShift, "~", '~', 41},
    {"Shift+\\", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, kShift, "|", '|', 43},
    {"Shift+,", SDL_SCANCODE_COMMA, SDLK_COMMA, kShift, "<", '<', 51},
    {"Shift+]", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, kShift, "}", '}', 27},
    // Enter, Esc, Backspace, Tab, Space.
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, "", 13, 28},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kCtrl, "", 10, 28},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, "", 27, 1},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, "", 8, 14},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, "", 9, 15},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, kShift, "", 0, 15},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ", 32, 57},
    {"Shift+Space", SDL_SCANCODE_SPACE, SDLK_SPACE, kShift, " ", 32, 57},
    // Ctrl+letter, whatever Shift and Caps say.
    {"Ctrl+a", SDL_SCANCODE_A, SDLK_a, kCtrl, "", 1, 30},
    {"Ctrl+c", SDL_SCANCODE_C, SDLK_c, kCtrl, "", 3, 46},
    {"Ctrl+Shift+z", SDL_SCANCODE_Z, SDLK_z, kCtrl | kShift, "", 26, 44},
    {"Ctrl+Caps m", SDL_SCANCODE_M, SDLK_m, KMOD_RCTRL | kCaps, "", 13, 50},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, kCtrl, "", 27, 26},
    {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, kCtrl, "", 0, 3},
    {"Ctrl+1", SDL_SCANCODE_1, SDLK_1, kCtrl, "", -1, 0},
    // Cursor keys.
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, "", 0, 72},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, "", 0, 80},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, "", 0, 75},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, "", 0, 77},
    {"Shift+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kShift, "", 0, 75},
    {"Ctrl+Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl, "", 0, 115},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, "", 0, 71},
    {"End", SDL_SCANCODE_END, SDLK_END, 0, "", 0, 79},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, "", 0, 73},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, "", 0, 81},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, "", 0, 82},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, "", 0, 83},
    {"Num Lock leaves the grey arrows", SDL_SCANCODE_UP, SDLK_UP, kNum, "", 0, 72},
    // Function keys and their shifts.
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, "", 0, 59},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, "", 0, 68},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, "", 0, 133},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, "", 0, 134},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, kShift, "", 0, 84},
    {"Shift+F10", SDL_SCANCODE_F10, SDLK_F10, kShift, "", 0, 93},
    {"Ctrl+F1", SDL_SCANCODE_F1, SDLK_F1, kCtrl, "", 0, 94},
    {"Ctrl+F10", SDL_SCANCODE_F10, SDLK_F10, kCtrl, "", 0, 103},
    {"Alt+F1", SDL_SCANCODE_F1, SDLK_F1, kAlt, "", 0, 104},
    {"Alt+F10", SDL_SCANCODE_F10, SDLK_F10, kAlt, "", 0, 113},
    {"Alt+Shift+F5", SDL_SCANCODE_F5, SDLK_F5, kAlt | kShift, "", 0, 108},
    // Alt+letters and digits.
    {"Alt+q", SDL_SCANCODE_Q, SDLK_q, kAlt, "q", 0, 16},
    {"Alt+p", SDL_SCANCODE_P, SDLK_p, kAlt, "p", 0, 25},
    {"Alt+a", SDL_SCANCODE_A, SDLK_a, kAlt, "a", 0, 30},
    {"Alt+l", SDL_SCANCODE_L, SDLK_l, kAlt, "l", 0, 38},
    {"Alt+z", SDL_SCANCODE_Z, SDLK_z, kAlt, "z", 0, 44},
    {"right Alt+m", SDL_SCANCODE_M, SDLK_m, kRAlt, "m", 0, 50},
    {"Alt+Shift+x", SDL_SCANCODE_X, SDLK_x, kAlt | kShift, "X", 0, 45},
    {"Alt+1", SDL_SCANCODE_1, SDLK_1, kAlt, "1", 0, 120},
    {"Alt+0", SDL_SCANCODE_0, SDLK_0, kAlt, "0", 0, 129},
    // The keypad, with Num Lock and without.
    {"keypad 7 with Num Lock", SDL_SCANCODE_KP_7, SDLK_KP_7, kNum, "", '7', 71},
    {"keypad 5 with Num Lock", SDL_SCANCODE_KP_5, SDLK_KP_5, kNum, "", '5', 76},
    {"keypad 0 with Num Lock", SDL_SCANCODE_KP_0, SDLK_KP_0, kNum, "", '0', 82},
    {"keypad . with Num Lock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kNum, "", '.', 83},
    {"keypad 8 without", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, "", 0, 72},
    {"keypad 2 without", SDL_SCANCODE_KP_2, SDLK_KP_2, 0, "", 0, 80},
    {"keypad 4 without", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, "", 0, 75},
    {"keypad 6 without", SDL_SCANCODE_KP_6, SDLK_KP_6, 0, "", 0, 77},
    {"keypad 7 without", SDL_SCANCODE_KP_7, SDLK_KP_7, 0, "", 0, 71},
    {"keypad 3 without", SDL_SCANCODE_KP_3, SDLK_KP_3, 0, "", 0, 81},
    {"keypad 0 without", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, "", 0, 82},
    {"keypad . without", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, "", 0, 83},
    {"keypad 5 without", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, "", -1, 0},
    {"Shift+keypad 9 without", SDL_SCANCODE_KP_9, SDLK_KP_9, kShift, "", '9', 73},
    {"Shift+keypad 9 with Num Lock", SDL_SCANCODE_KP_9, SDLK_KP_9, kShift | kNum, "", 0, 73},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNum, "", 13, 28},
    {"keypad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, "", '/', 53},
    {"keypad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, kNum, "", '*', 55},
    {"keypad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, "", '-', 74},
    {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, kNum, "", '+', 78},
    // A key SDL cannot place: the US key that types its character.
    {"unplaced Shift+/", SDL_SCANCODE_UNKNOWN, SDLK_SLASH, kShift, "?", '?', 53},
    {"unplaced Ctrl+c", SDL_SCANCODE_UNKNOWN, SDLK_c, kCtrl, "", 3, 46},
    // Keys that make no keystroke.
    {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kShift, "", -1, 0},
    {"right Ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, "", -1, 0},
    {"left Alt", SDL_SCANCODE_LALT, SDLK_LALT, kAlt, "", -1, 0},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, kCaps, "", -1, 0},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, kNum, "", -1, 0},
    {"Super", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, "", -1, 0},
};

// Other layouts, as SDL on X11 reports them (setxkbmap de, fr, ch fr, cz, ru).
const Case kLayoutCases[] = {
    // German: the umlauts and ß are what the keys print, never ; ' [ -.
    {"de o-umlaut", SDL_SCANCODE_SEMICOLON, 0xF6, 0, "ö", 148, 39},
    {"de Shift+o-umlaut", SDL_SCANCODE_SEMICOLON, 0xF6, kShift, "Ö", 153, 39},
    {"de a-umlaut", SDL_SCANCODE_APOSTROPHE, 0xE4, 0, "ä", 132, 40},
    {"de u-umlaut", SDL_SCANCODE_LEFTBRACKET, 0xFC, 0, "ü", 129, 26},
    {"de Caps u-umlaut", SDL_SCANCODE_LEFTBRACKET, 0xFC, kCaps, "Ü", 154, 26},
    {"de sharp s", SDL_SCANCODE_MINUS, 0xDF, 0, "ß", 225, 12},
    {"de Shift+sharp s", SDL_SCANCODE_MINUS, 0xDF, kShift, "?", '?', 12},
    {"de z on the Y key", SDL_SCANCODE_Y, SDLK_z, 0, "z", 'z', 21},
    {"de Shift+1", SDL_SCANCODE_1, SDLK_1, kShift, "!", '!', 2},
    {"de Shift+3 section sign", SDL_SCANCODE_3, SDLK_3, kShift, "§", 21, 4},
    {"de Shift+7", SDL_SCANCODE_7, SDLK_7, kShift, "/", '/', 8},
    {"de AltGr+q", SDL_SCANCODE_Q, SDLK_q, kRAlt, "@", '@', 16},
    {"de AltGr+m", SDL_SCANCODE_M, SDLK_m, kRAlt, "µ", 230, 50},
    {"de AltGr+2", SDL_SCANCODE_2, SDLK_2, kRAlt, "²", 253, 3},
    {"de AltGr+e euro, outside code page 437", SDL_SCANCODE_E, SDLK_e, kRAlt, "€", -1, 0},
    {"de less-than key", SDL_SCANCODE_NONUSBACKSLASH, '<', 0, "<", '<', 86},
    {"de hash key", SDL_SCANCODE_BACKSLASH, '#', 0, "#", '#', 43},
    {"de dead circumflex", SDL_SCANCODE_GRAVE, kDead, 0, "", -1, 0},
    {"de dead acute", SDL_SCANCODE_EQUALS, kDead, 0, "", -1, 0},
    {"de e after a dead acute", SDL_SCANCODE_E, SDLK_e, 0, "é", 130, 18},
    {"de Ctrl+o-umlaut", SDL_SCANCODE_SEMICOLON, 0xF6, kCtrl, "", -1, 0},
    {"de Alt+z on the Y key", SDL_SCANCODE_Y, SDLK_z, kAlt, "z", 0, 21},
    // Text that has not come (an input method answering late): the key's own.
    {"de o-umlaut without text", SDL_SCANCODE_SEMICOLON, 0xF6, 0, "", 148, 39},
    {"de Shift+o-umlaut without text", SDL_SCANCODE_SEMICOLON, 0xF6, kShift, "", 153, 39},
    {"de z without text", SDL_SCANCODE_Y, SDLK_z, kShift, "", 'Z', 21},
    // French: the top row gives digits with Shift and without it.
    {"fr 1 (&)", SDL_SCANCODE_1, SDLK_1, 0, "&", '1', 2},
    {"fr Shift+1", SDL_SCANCODE_1, SDLK_1, kShift, "1", '1', 2},
    {"fr 2 (e-acute)", SDL_SCANCODE_2, SDLK_2, 0, "é", '2', 3},
    {"fr Shift+2", SDL_SCANCODE_2, SDLK_2, kShift, "2", '2', 3},
    {"fr 4 (')", SDL_SCANCODE_4, SDLK_4, 0, "'", '4', 5},
    {"fr 5 (()", SDL_SCANCODE_5, SDLK_5, 0, "(", '5', 6},
    {"fr 6 (-)", SDL_SCANCODE_6, SDLK_6, 0, "-", '6', 7},
    {"fr 7 (e-grave)", SDL_SCANCODE_7, SDLK_7, 0, "è", '7', 8},
    {"fr 8 (_)", SDL_SCANCODE_8, SDLK_8, 0, "_", '8', 9},
    {"fr 9 (c-cedilla)", SDL_SCANCODE_9, SDLK_9, 0, "ç", '9', 10},
    {"fr 0 (a-grave)", SDL_SCANCODE_0, SDLK_0, 0, "à", '0', 11},
    {"fr 0 without text", SDL_SCANCODE_0, SDLK_0, 0, "", '0', 11},
    {"fr AltGr+0", SDL_SCANCODE_0, SDLK_0, kRAlt, "@", '@', 11},
    {"fr Alt+1", SDL_SCANCODE_1, SDLK_1, kAlt, "&", 0, 120},
    {"fr a on the Q key", SDL_SCANCODE_Q, SDLK_a, 0, "a", 'a', 16},
    {"fr Shift+a on the Q key", SDL_SCANCODE_Q, SDLK_a, kShift, "A", 'A', 16},
    {"fr Ctrl+a on the Q key", SDL_SCANCODE_Q, SDLK_a, kCtrl, "", 1, 16},
    {"fr Alt+a on the Q key", SDL_SCANCODE_Q, SDLK_a, kAlt, "a", 0, 16},
    {"fr m on the ; key", SDL_SCANCODE_SEMICOLON, SDLK_m, 0, "m", 'm', 39},
    {"fr u-grave", SDL_SCANCODE_APOSTROPHE, 0xF9, 0, "ù", 151, 40},
    {"fr !", SDL_SCANCODE_SLASH, '!', 0, "!", '!', 53},
    {"fr dead circumflex", SDL_SCANCODE_LEFTBRACKET, kDead, 0, "", -1, 0},
    {"fr e after a dead circumflex", SDL_SCANCODE_E, SDLK_e, 0, "ê", 136, 18},
    // Swiss French: the accents off the top row, digits plain on it.
    {"ch-fr e-acute", SDL_SCANCODE_SEMICOLON, 0xE9, 0, "é", 130, 39},
    {"ch-fr e-grave", SDL_SCANCODE_LEFTBRACKET, 0xE8, 0, "è", 138, 26},
    {"ch-fr a-grave", SDL_SCANCODE_APOSTROPHE, 0xE0, 0, "à", 133, 40},
    {"ch-fr Shift+4 c-cedilla", SDL_SCANCODE_4, SDLK_4, kShift, "ç", 135, 5},
    // Czech: digits need Shift; letters outside code page 437 give nothing.
    {"cz 2 (e-caron)", SDL_SCANCODE_2, SDLK_2, 0, "ě", '2', 3},
    {"cz Shift+2", SDL_SCANCODE_2, SDLK_2, kShift, "2", '2', 3},
    {"cz 2 with SDL's own keysym", SDL_SCANCODE_2, 0x11B, 0, "", '2', 3},
    {"cz u-ring", SDL_SCANCODE_SEMICOLON, 0x16F, 0, "ů", -1, 0},
    {"cz u-ring without text", SDL_SCANCODE_SEMICOLON, 0x16F, 0, "", -1, 0},
    // Russian: no letter in code page 437; the chords go by the US key there.
    {"ru ef", SDL_SCANCODE_A, 0x444, 0, "ф", -1, 0},
    {"ru Ctrl+ef", SDL_SCANCODE_A, 0x444, kCtrl, "ф", 1, 30},
    {"ru Alt+ef", SDL_SCANCODE_A, 0x444, kAlt, "ф", 0, 30},
};

char32_t FirstOf(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    if (p[0] < 0x80) return p[0];
    if (p[0] < 0xE0) return (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    if (p[0] < 0xF0) return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
}

void ExpectKeystrokes(const Case* cases, size_t count) {
    for (const Case& c : std::span(cases, count)) {
        const PcKeystroke key = TranslatePcKey(PressOf({c.place, c.sym, c.mod, 0}), FirstOf(c.typed));
        if (c.character < 0) {
            EXPECT_FALSE(key.valid) << c.name << " gave " << int(key.character) << "," << int(key.scan);
            continue;
        }
        ASSERT_TRUE(key.valid) << c.name;
        EXPECT_EQ(key.character, c.character) << c.name;
        EXPECT_EQ(key.scan, c.scan) << c.name;
    }
}

// What the BIOS buffer holds, emptied, as (character, scan) pairs: an
// extended key reads as 0 and then its code.
std::vector<int> TakeKeys() {
    std::vector<int> keys;
    while (KeyPressed()) keys.push_back(static_cast<unsigned char>(ReadKey()));
    return keys;
}

}  // namespace

TEST(TranslateKey, GivesTheKeystrokesOfAUsKeyboardUnderDos) { ExpectKeystrokes(kUsCases, std::size(kUsCases)); }

TEST(TranslateKey, GivesWhatTheLayoutPrintsWhenCodePage437HasIt) {
    ExpectKeystrokes(kLayoutCases, std::size(kLayoutCases));
}

TEST(KeyEvents, EachKeyGivesOneKeystrokeWithItsText) {
    ResetKeyboard();
    // A German ö and its text, a dead acute, an e and the é they make, a
    // keypad 7 with its own text, then an ö whose text comes after the batch.
    KeyEventCame({SDL_SCANCODE_SEMICOLON, 0xF6, 0, 0});
    TextEventCame("ö");
    KeyEventCame({SDL_SCANCODE_EQUALS, kDead, 0, 0});
    KeyEventCame({SDL_SCANCODE_E, SDLK_e, 0, 0});
    TextEventCame("é");
    KeyEventCame({SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, 0});
    TextEventCame("7");
    KeyEventCame({SDL_SCANCODE_SEMICOLON, 0xF6, KMOD_LSHIFT, 0});
    EventsHandled();
    TextEventCame("Ö");
    EventsHandled();
    EXPECT_EQ(TakeKeys(), (std::vector<int>{148, 130, '7', 153}));
    // French top row: & and é, Shift+1, then Ctrl+a, which types nothing.
    KeyEventCame({SDL_SCANCODE_1, SDLK_1, 0, 0});
    TextEventCame("&");
    KeyEventCame({SDL_SCANCODE_2, SDLK_2, 0, 0});
    TextEventCame("é");
    KeyEventCame({SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0});
    TextEventCame("1");
    KeyEventCame({SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, 0});
    EventsHandled();
    EXPECT_EQ(TakeKeys(), (std::vector<int>{'1', '2', '1', 1}));
    // A key SDL cannot place waits for its text too: AltGr+e typing é.
    KeyEventCame({SDL_SCANCODE_UNKNOWN, SDLK_e, KMOD_RALT, 0});
    TextEventCame("é");
    EventsHandled();
    EXPECT_EQ(TakeKeys(), (std::vector<int>{130}));
    ResetKeyboard();
}
