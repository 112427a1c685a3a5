#include "platform/sdl/sdl_keys.hpp"

#include "platform/cp437.hpp"
#include "platform/keyboard.hpp"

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

namespace {

// The keystroke by the keysym alone, the US way: the keys that type no
// character, the Ctrl and Alt chords, and a key whose text never came.
// place is the PC scan code of where the key is, 0 for the US key's own.
KeyCode BySym(SDL_Keycode sym, uint16_t mod, uint8_t place) {
    const bool shift = mod & KMOD_SHIFT;
    const bool ctrl = mod & KMOD_CTRL;
    const bool alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS;
    const bool numLock = mod & KMOD_NUM;

    if (sym >= SDLK_a && sym <= SDLK_z) {
        const int index = sym - SDLK_a;
        const uint8_t scan = place ? place : kLetterScan[index];
        if (alt) return Extended(scan);
        if (ctrl) return Key(static_cast<uint8_t>(index + 1), scan);
        // Caps Lock turns letters only, and Shift turns them back.
        return Key(static_cast<uint8_t>((shift != caps ? 'A' : 'a') + index), scan);
    }
    for (const Printable& p : kPrintable) {
        if (sym == p.sym) {
            const uint8_t scan = place ? place : p.scan;
            if (alt) {
                if (sym == SDLK_SPACE) return Key(' ', scan);
                if (sym >= SDLK_1 && sym <= SDLK_9) return Extended(static_cast<uint8_t>(120 + sym - SDLK_1));
                if (sym == SDLK_0) return Extended(129);
                if (sym == SDLK_MINUS) return Extended(130);
                if (sym == SDLK_EQUALS) return Extended(131);
                return kNone;
            }
            if (ctrl) {
                if (sym == SDLK_2) return Extended(3);  // Ctrl+@ is NUL, which reads as 0, 3
                return p.control ? Key(p.control, scan) : kNone;
            }
            return Key(static_cast<uint8_t>(shift ? p.shifted : p.plain), scan);
        }
        // A layout whose plain key is a US shifted character gives it as it is.
        if (sym == static_cast<unsigned char>(p.shifted) && !ctrl && !alt) {
            return Key(static_cast<uint8_t>(p.shifted), place ? place : p.scan);
        }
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


// The PC scan code of a key that types, by its place on the keyboard; 0 for
// the other keys.
uint8_t PlaceScan(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return kLetterScan[key - SDL_SCANCODE_A];
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return static_cast<uint8_t>(2 + key - SDL_SCANCODE_1);
    switch (key) {
        case SDL_SCANCODE_MINUS: return 12;
        case SDL_SCANCODE_EQUALS: return 13;
        case SDL_SCANCODE_LEFTBRACKET: return 26;
        case SDL_SCANCODE_RIGHTBRACKET: return 27;
        case SDL_SCANCODE_SEMICOLON: return 39;
        case SDL_SCANCODE_APOSTROPHE: return 40;
        case SDL_SCANCODE_GRAVE: return 41;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 43;
        case SDL_SCANCODE_COMMA: return 51;
        case SDL_SCANCODE_PERIOD: return 52;
        case SDL_SCANCODE_SLASH: return 53;
        case SDL_SCANCODE_SPACE: return 57;
        case SDL_SCANCODE_NONUSBACKSLASH: return 86;  // the key between left Shift and Z
        default: return 0;
    }
}

// The US key at a place, for chords on a layout without Latin letters.
SDL_Keycode UsKeyAt(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return SDLK_a + (key - SDL_SCANCODE_A);
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return SDLK_1 + (key - SDL_SCANCODE_1);
    switch (key) {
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

constexpr bool IsCharacter(SDL_Keycode sym) { return sym >= 0x20 && sym != 0x7F && !(sym & SDLK_SCANCODE_MASK); }

// Shift or Caps Lock on a Latin-1 letter, for a key whose text never came.
char32_t Capital(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
}

KeyCode Typed(char32_t c, uint8_t scan) {
    const int byte = Cp437FromUnicode(c);
    return byte > 0 ? Key(static_cast<uint8_t>(byte), scan) : kNone;
}

}  // namespace

KeyCode TranslateKey(const SDL_Keysym& key, char32_t typed) {
    const uint16_t mod = key.mod;
    const uint8_t place = PlaceScan(key.scancode);
    const bool shift = mod & KMOD_SHIFT;
    // Right Alt is AltGr where it types a character that is not the key's own
    // (@ on the Q of a German layout); where it types the key's own, it is Alt.
    const bool ownCharacter = typed == 0 || typed == static_cast<char32_t>(key.sym) ||
                              typed == Capital(static_cast<char32_t>(key.sym));
    const bool altGr = (mod & KMOD_RALT) && !(mod & KMOD_LALT) && !ownCharacter;
    if (place == 0 || (mod & KMOD_CTRL) || ((mod & KMOD_ALT) && !altGr)) {
        const KeyCode code = BySym(key.sym, mod, place);
        if (code.valid || place == 0) return code;
        const SDL_Keycode us = UsKeyAt(key.scancode);
        return us != SDLK_UNKNOWN ? BySym(us, mod, place) : code;
    }
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_0 && !altGr) {
        // The top row stays digits where the layout needs Shift for them
        // (French, Czech): its plain characters are not digits there.
        const char digit = key.scancode == SDL_SCANCODE_0 ? '0' : static_cast<char>('1' + key.scancode - SDL_SCANCODE_1);
        const bool digitsNeedShift = typed != 0 ? !shift || (typed >= '0' && typed <= '9')
                                                : !shift || !(key.sym >= '0' && key.sym <= '9');
        if (digitsNeedShift) return Key(static_cast<uint8_t>(digit), place);
    }
    if (typed != 0) return Typed(typed, place);
    // No text came: a dead key (no character of its own), or text that an
    // input method sends later; the key's own character stands in for it.
    if (!IsCharacter(key.sym)) return kNone;
    if (key.sym < 0x80) return BySym(key.sym, mod, place);
    const char32_t own = static_cast<char32_t>(key.sym);
    return Typed(shift != static_cast<bool>(mod & KMOD_CAPS) ? Capital(own) : own, place);
}

namespace {

// The key that waits for its text, if any.
bool waiting = false;
SDL_Keysym waitingKey{};

void Finish(char32_t typed) {
    waiting = false;
    const KeyCode code = TranslateKey(waitingKey, typed);
    if (code.valid) PushKey(code.character, code.scan);
}

// The first character of UTF-8 text; 0 for none or malformed.
char32_t FirstCharacter(const char* text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                                           : lead >= 0xF0 && lead < 0xF5           ? 4
                                                                                                   : 0;
    if (length == 0) return 0;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    return c;
}

}  // namespace

void KeyEventCame(const SDL_Keysym& key) {
    if (waiting) Finish(0);
    if (PlaceScan(key.scancode) == 0) {
        // Keys that type nothing are done at once (their text, such as a
        // keypad digit's, is not theirs to give).
        const KeyCode code = TranslateKey(key, 0);
        if (code.valid) PushKey(code.character, code.scan);
        return;
    }
    waiting = true;
    waitingKey = key;
}

void TextEventCame(const char* utf8) {
    // Text with no key waiting (a keypad digit's, an input method's late
    // answer) was given already, or stands for no key.
    if (waiting) Finish(FirstCharacter(utf8));
}

void EventsHandled() {
    if (waiting) Finish(0);
}
