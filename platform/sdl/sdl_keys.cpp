#include "platform/sdl/sdl_keys.hpp"

namespace {

struct Printable {
    SDL_Keycode sym;
    uint8_t scan;
    char plain;
    char shifted;
    uint8_t control;  // with Ctrl; 0 for none
};

constexpr Printable kPrintable[] = {
    {SDLK_1, 2, '1', '!', 0},        {SDLK_2, 3, '2', '@', 0},          {SDLK_3, 4, '3', '#', 0},
    {SDLK_4, 5, '4', '$', 0},        {SDLK_5, 6, '5', '%', 0},          {SDLK_6, 7, '6', '^', 30},
    {SDLK_7, 8, '7', '&', 0},        {SDLK_8, 9, '8', '*', 0},          {SDLK_9, 10, '9', '(', 0},
    {SDLK_0, 11, '0', ')', 0},       {SDLK_MINUS, 12, '-', '_', 31},    {SDLK_EQUALS, 13, '=', '+', 0},
    {SDLK_LEFTBRACKET, 26, '[', '{', 27}, {SDLK_RIGHTBRACKET, 27, ']', '}', 29},
    {SDLK_SEMICOLON, 39, ';', ':', 0}, {SDLK_QUOTE, 40, '\'', '"', 0},  {SDLK_BACKQUOTE, 41, '`', '~', 0},
    {SDLK_BACKSLASH, 43, '\\', '|', 28}, {SDLK_COMMA, 51, ',', '<', 0}, {SDLK_PERIOD, 52, '.', '>', 0},
    {SDLK_SLASH, 53, '/', '?', 0},   {SDLK_SPACE, 57, ' ', ' ', ' '},
};

// Scan codes of a..z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct Function {
    SDL_Keycode sym;
    uint8_t plain, shifted, control, alt;
};

constexpr Function kFunctions[] = {
    {SDLK_F1, 59, 84, 94, 104},  {SDLK_F2, 60, 85, 95, 105},  {SDLK_F3, 61, 86, 96, 106},
    {SDLK_F4, 62, 87, 97, 107},  {SDLK_F5, 63, 88, 98, 108},  {SDLK_F6, 64, 89, 99, 109},
    {SDLK_F7, 65, 90, 100, 110}, {SDLK_F8, 66, 91, 101, 111}, {SDLK_F9, 67, 92, 102, 112},
    {SDLK_F10, 68, 93, 103, 113}, {SDLK_F11, 133, 135, 137, 139}, {SDLK_F12, 134, 136, 138, 140},
};

struct Cursor {
    SDL_Keycode sym;
    SDL_Keycode keypad;
    char digit;  // the keypad key's character with Num Lock
    uint8_t scan;
    uint8_t control;
};

constexpr Cursor kCursors[] = {
    {SDLK_HOME, SDLK_KP_7, '7', 71, 119},     {SDLK_UP, SDLK_KP_8, '8', 72, 72},
    {SDLK_PAGEUP, SDLK_KP_9, '9', 73, 132},   {SDLK_LEFT, SDLK_KP_4, '4', 75, 115},
    {SDLK_UNKNOWN, SDLK_KP_5, '5', 76, 0},    {SDLK_RIGHT, SDLK_KP_6, '6', 77, 116},
    {SDLK_END, SDLK_KP_1, '1', 79, 117},      {SDLK_DOWN, SDLK_KP_2, '2', 80, 80},
    {SDLK_PAGEDOWN, SDLK_KP_3, '3', 81, 118}, {SDLK_INSERT, SDLK_KP_0, '0', 82, 82},
    {SDLK_DELETE, SDLK_KP_PERIOD, '.', 83, 83},
};

constexpr KeyCode kNone{false, 0, 0};
constexpr KeyCode Key(uint8_t character, uint8_t scan) { return {true, character, scan}; }
constexpr KeyCode Extended(uint8_t scan) { return {true, 0, scan}; }

KeyCode CursorKey(const Cursor& c, bool ctrl) {
    if (c.sym == SDLK_UNKNOWN) return kNone;  // keypad 5 without Num Lock
    return Extended(ctrl ? c.control : c.scan);
}

}  // namespace

KeyCode TranslateKey(SDL_Keycode sym, uint16_t mod) {
    const bool shift = mod & KMOD_SHIFT;
    const bool ctrl = mod & KMOD_CTRL;
    const bool alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS;
    const bool numLock = mod & KMOD_NUM;

    if (sym >= SDLK_a && sym <= SDLK_z) {
        const int index = sym - SDLK_a;
        const uint8_t scan = kLetterScan[index];
        if (alt) return Extended(scan);
        if (ctrl) return Key(static_cast<uint8_t>(index + 1), scan);
        // Caps Lock turns letters only, and Shift turns them back.
        return Key(static_cast<uint8_t>((shift != caps ? 'A' : 'a') + index), scan);
    }
    for (const Printable& p : kPrintable) {
        if (sym == p.sym) {
            if (alt) {
                if (sym == SDLK_SPACE) return Key(' ', p.scan);
                if (sym >= SDLK_1 && sym <= SDLK_9) return Extended(static_cast<uint8_t>(120 + sym - SDLK_1));
                if (sym == SDLK_0) return Extended(129);
                if (sym == SDLK_MINUS) return Extended(130);
                if (sym == SDLK_EQUALS) return Extended(131);
                return kNone;
            }
            if (ctrl) {
                if (sym == SDLK_2) return Extended(3);  // Ctrl+@ is NUL, which reads as 0, 3
                return p.control ? Key(p.control, p.scan) : kNone;
            }
            return Key(static_cast<uint8_t>(shift ? p.shifted : p.plain), p.scan);
        }
        // A layout whose plain key is a US shifted character gives it as it is.
        if (sym == static_cast<unsigned char>(p.shifted) && !ctrl && !alt) return Key(static_cast<uint8_t>(p.shifted), p.scan);
    }
    for (const Function& f : kFunctions) {
        if (sym == f.sym) return Extended(alt ? f.alt : ctrl ? f.control : shift ? f.shifted : f.plain);
    }
    for (const Cursor& c : kCursors) {
        if (sym == c.sym) return CursorKey(c, ctrl);
        if (sym == c.keypad) {
            if (alt) return kNone;  // Alt with keypad digits composes a code on the PC
            // Shift turns the keypad the other way round, as on the PC.
            if (numLock != shift && !ctrl) return Key(static_cast<uint8_t>(c.digit), c.scan);
            return CursorKey(c, ctrl);
        }
    }
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key(ctrl ? 10 : 13, 28);
        case SDLK_ESCAPE: return Key(27, 1);
        case SDLK_BACKSPACE: return Key(ctrl ? 127 : 8, 14);
        case SDLK_TAB: return shift ? Extended(15) : Key(9, 15);
        case SDLK_KP_DIVIDE: return Key('/', 53);
        case SDLK_KP_MULTIPLY: return Key('*', 55);
        case SDLK_KP_MINUS: return Key('-', 74);
        case SDLK_KP_PLUS: return Key('+', 78);
        default: return kNone;
    }
}

namespace {

SDL_Keycode UsKeyAt(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return SDLK_a + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return SDLK_1 + (scancode - SDL_SCANCODE_1);
    switch (scancode) {
        case SDL_SCANCODE_0: return SDLK_0;
        case SDL_SCANCODE_MINUS: return SDLK_MINUS;
        case SDL_SCANCODE_EQUALS: return SDLK_EQUALS;
        case SDL_SCANCODE_LEFTBRACKET: return SDLK_LEFTBRACKET;
        case SDL_SCANCODE_RIGHTBRACKET: return SDLK_RIGHTBRACKET;
        case SDL_SCANCODE_BACKSLASH: return SDLK_BACKSLASH;
        case SDL_SCANCODE_SEMICOLON: return SDLK_SEMICOLON;
        case SDL_SCANCODE_APOSTROPHE: return SDLK_QUOTE;
        case SDL_SCANCODE_GRAVE: return SDLK_BACKQUOTE;
        case SDL_SCANCODE_COMMA: return SDLK_COMMA;
        case SDL_SCANCODE_PERIOD: return SDLK_PERIOD;
        case SDL_SCANCODE_SLASH: return SDLK_SLASH;
        default: return SDLK_UNKNOWN;
    }
}

}  // namespace

KeyCode TranslateKeysym(const SDL_Keysym& key) {
    const KeyCode code = TranslateKey(key.sym, key.mod);
    if (code.valid) return code;
    const SDL_Keycode us = UsKeyAt(key.scancode);
    return us != SDLK_UNKNOWN ? TranslateKey(us, key.mod) : code;
}
