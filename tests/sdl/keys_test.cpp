// Keys as a US keyboard under DOS gives them.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_keys.hpp"

namespace {

struct Case {
    const char* name;
    SDL_Keycode sym;
    uint16_t mod;
    int character;  // -1: the key makes no keystroke
    int scan;
};

constexpr uint16_t kShift = KMOD_LSHIFT, kRShift = KMOD_RSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT,
                   kRAlt = KMOD_RALT, kCaps = KMOD_CAPS, kNum = KMOD_NUM;

const Case kCases[] = {
    // Letters with Shift and Caps Lock.
    {"a", SDLK_a, 0, 'a', 30},
    {"Shift+a", SDLK_a, kShift, 'A', 30},
    {"right Shift+z", SDLK_z, kRShift, 'Z', 44},
    {"Caps q", SDLK_q, kCaps, 'Q', 16},
    {"Shift+Caps m", SDLK_m, kShift | kCaps, 'm', 50},
    {"Num Lock leaves letters", SDLK_l, kNum, 'l', 38},
    // Digits and punctuation; Caps Lock does not shift them.
    {"1", SDLK_1, 0, '1', 2},
    {"0", SDLK_0, 0, '0', 11},
    {"Shift+1", SDLK_1, kShift, '!', 2},
    {"Shift+2", SDLK_2, kShift, '@', 3},
    {"Shift+6", SDLK_6, kShift, '^', 7},
    {"Shift+0", SDLK_0, kShift, ')', 11},
    {"Caps 5", SDLK_5, kCaps, '5', 6},
    {"Caps ;", SDLK_SEMICOLON, kCaps, ';', 39},
    {"Shift+;", SDLK_SEMICOLON, kShift, ':', 39},
    {"Shift+'", SDLK_QUOTE, kShift, '"', 40},
    {"Shift+/", SDLK_SLASH, kShift, '?', 53},
    {"Shift+=", SDLK_EQUALS, kShift, '+', 13},
    {"Shift+`", SDLK_BACKQUOTE, kShift, '~', 41},
    {"Shift+\\", SDLK_BACKSLASH, kShift, '|', 43},
    {"Shift+,", SDLK_COMMA, kShift, '<', 51},
    {"Shift+]", SDLK_RIGHTBRACKET, kShift, '}', 27},
    {"a layout's own !", SDLK_EXCLAIM, 0, '!', 2},
    // Enter, Esc, Backspace, Tab, Space.
    {"Enter", SDLK_RETURN, 0, 13, 28},
    {"Ctrl+Enter", SDLK_RETURN, kCtrl, 10, 28},
    {"Esc", SDLK_ESCAPE, 0, 27, 1},
    {"Backspace", SDLK_BACKSPACE, 0, 8, 14},
    {"Tab", SDLK_TAB, 0, 9, 15},
    {"Shift+Tab", SDLK_TAB, kShift, 0, 15},
    {"Space", SDLK_SPACE, 0, 32, 57},
    {"Shift+Space", SDLK_SPACE, kShift, 32, 57},
    // Ctrl+letter, whatever Shift and Caps say.
    {"Ctrl+a", SDLK_a, kCtrl, 1, 30},
    {"Ctrl+c", SDLK_c, kCtrl, 3, 46},
    {"Ctrl+Shift+z", SDLK_z, kCtrl | kShift, 26, 44},
    {"Ctrl+Caps m", SDLK_m, KMOD_RCTRL | kCaps, 13, 50},
    {"Ctrl+[", SDLK_LEFTBRACKET, kCtrl, 27, 26},
    {"Ctrl+2", SDLK_2, kCtrl, 0, 3},
    {"Ctrl+1", SDLK_1, kCtrl, -1, 0},
    // Cursor keys.
    {"Up", SDLK_UP, 0, 0, 72},
    {"Down", SDLK_DOWN, 0, 0, 80},
    {"Left", SDLK_LEFT, 0, 0, 75},
    {"Right", SDLK_RIGHT, 0, 0, 77},
    {"Shift+Left", SDLK_LEFT, kShift, 0, 75},
    {"Ctrl+Left", SDLK_LEFT, kCtrl, 0, 115},
    {"Home", SDLK_HOME, 0, 0, 71},
    {"End", SDLK_END, 0, 0, 79},
    {"PgUp", SDLK_PAGEUP, 0, 0, 73},
    {"PgDn", SDLK_PAGEDOWN, 0, 0, 81},
    {"Ins", SDLK_INSERT, 0, 0, 82},
    {"Del", SDLK_DELETE, 0, 0, 83},
    {"Num Lock leaves the grey arrows", SDLK_UP, kNum, 0, 72},
    // Function keys and their shifts.
    {"F1", SDLK_F1, 0, 0, 59},
    {"F10", SDLK_F10, 0, 0, 68},
    {"F11", SDLK_F11, 0, 0, 133},
    {"F12", SDLK_F12, 0, 0, 134},
    {"Shift+F1", SDLK_F1, kShift, 0, 84},
    {"Shift+F10", SDLK_F10, kShift, 0, 93},
    {"Ctrl+F1", SDLK_F1, kCtrl, 0, 94},
    {"Ctrl+F10", SDLK_F10, kCtrl, 0, 103},
    {"Alt+F1", SDLK_F1, kAlt, 0, 104},
    {"Alt+F10", SDLK_F10, kAlt, 0, 113},
    {"Alt+Shift+F5", SDLK_F5, kAlt | kShift, 0, 108},
    // Alt+letters and digits.
    {"Alt+q", SDLK_q, kAlt, 0, 16},
    {"Alt+p", SDLK_p, kAlt, 0, 25},
    {"Alt+a", SDLK_a, kAlt, 0, 30},
    {"Alt+l", SDLK_l, kAlt, 0, 38},
    {"Alt+z", SDLK_z, kAlt, 0, 44},
    {"right Alt+m", SDLK_m, kRAlt, 0, 50},
    {"Alt+Shift+x", SDLK_x, kAlt | kShift, 0, 45},
    {"Alt+1", SDLK_1, kAlt, 0, 120},
    {"Alt+0", SDLK_0, kAlt, 0, 129},
    // The keypad, with Num Lock and without.
    {"keypad 7 with Num Lock", SDLK_KP_7, kNum, '7', 71},
    {"keypad 5 with Num Lock", SDLK_KP_5, kNum, '5', 76},
    {"keypad 0 with Num Lock", SDLK_KP_0, kNum, '0', 82},
    {"keypad . with Num Lock", SDLK_KP_PERIOD, kNum, '.', 83},
    {"keypad 8 without", SDLK_KP_8, 0, 0, 72},
    {"keypad 2 without", SDLK_KP_2, 0, 0, 80},
    {"keypad 4 without", SDLK_KP_4, 0, 0, 75},
    {"keypad 6 without", SDLK_KP_6, 0, 0, 77},
    {"keypad 7 without", SDLK_KP_7, 0, 0, 71},
    {"keypad 3 without", SDLK_KP_3, 0, 0, 81},
    {"keypad 0 without", SDLK_KP_0, 0, 0, 82},
    {"keypad . without", SDLK_KP_PERIOD, 0, 0, 83},
    {"keypad 5 without", SDLK_KP_5, 0, -1, 0},
    {"Shift+keypad 9 without", SDLK_KP_9, kShift, '9', 73},
    {"Shift+keypad 9 with Num Lock", SDLK_KP_9, kShift | kNum, 0, 73},
    {"keypad Enter", SDLK_KP_ENTER, kNum, 13, 28},
    {"keypad /", SDLK_KP_DIVIDE, 0, '/', 53},
    {"keypad *", SDLK_KP_MULTIPLY, kNum, '*', 55},
    {"keypad -", SDLK_KP_MINUS, 0, '-', 74},
    {"keypad +", SDLK_KP_PLUS, kNum, '+', 78},
    // Keys that make no keystroke.
    {"left Shift", SDLK_LSHIFT, kShift, -1, 0},
    {"right Ctrl", SDLK_RCTRL, KMOD_RCTRL, -1, 0},
    {"left Alt", SDLK_LALT, kAlt, -1, 0},
    {"Caps Lock", SDLK_CAPSLOCK, kCaps, -1, 0},
    {"Num Lock", SDLK_NUMLOCKCLEAR, kNum, -1, 0},
    {"Super", SDLK_LGUI, KMOD_LGUI, -1, 0},
    {"a key beyond ASCII", 0x11B, 0, -1, 0},
};

}  // namespace

TEST(TranslateKey, GivesTheKeystrokesOfAUsKeyboardUnderDos) {
    for (const Case& c : kCases) {
        const KeyCode key = TranslateKey(c.sym, c.mod);
        if (c.character < 0) {
            EXPECT_FALSE(key.valid) << c.name;
            continue;
        }
        ASSERT_TRUE(key.valid) << c.name;
        EXPECT_EQ(key.character, c.character) << c.name;
        EXPECT_EQ(key.scan, c.scan) << c.name;
    }
}

TEST(TranslateKey, TypesTheUsKeyWhereTheLayoutHasNone) {
    // A Czech layout: the key of 2 is ě, of Q is q.
    EXPECT_EQ(TranslateKeysym({SDL_SCANCODE_2, 0x11B, 0, 0}).character, '2');
    EXPECT_EQ(TranslateKeysym({SDL_SCANCODE_2, 0x11B, KMOD_LSHIFT, 0}).character, '@');
    EXPECT_EQ(TranslateKeysym({SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT, 0}).character, 'Q');
    // German Z and Y swapped: the layout's letter wins.
    EXPECT_EQ(TranslateKeysym({SDL_SCANCODE_Y, SDLK_z, 0, 0}).character, 'z');
    // Keys without a character stay without one.
    EXPECT_FALSE(TranslateKeysym({SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0}).valid);
    EXPECT_FALSE(TranslateKeysym({SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 0}).valid);
}
