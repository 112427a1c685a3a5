#include "platform/sdl/sdl_keys.hpp"

#include "platform/pc/keyboard.hpp"

namespace {

// Scan codes of a..z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// A key that types, by its place on the keyboard; {} for the other keys.
PcKey TypingPlace(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return {kLetterScan[key - SDL_SCANCODE_A]};
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return {static_cast<uint8_t>(2 + key - SDL_SCANCODE_1)};
    switch (key) {
        case SDL_SCANCODE_MINUS: return {12};
        case SDL_SCANCODE_EQUALS: return {13};
        case SDL_SCANCODE_LEFTBRACKET: return {26};
        case SDL_SCANCODE_RIGHTBRACKET: return {27};
        case SDL_SCANCODE_SEMICOLON: return {39};
        case SDL_SCANCODE_APOSTROPHE: return {40};
        case SDL_SCANCODE_GRAVE: return {41};
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return {43};
        case SDL_SCANCODE_COMMA: return {51};
        case SDL_SCANCODE_PERIOD: return {52};
        case SDL_SCANCODE_SLASH: return {53};
        case SDL_SCANCODE_SPACE: return pc_key::kSpace;
        case SDL_SCANCODE_NONUSBACKSLASH: return pc_key::kExtra;
        default: return {};
    }
}

// The keys that type nothing, by what the layout makes of them, so that a
// key the player moved (Caps Lock made Escape) is what it says.
struct Named {
    SDL_Keycode sym;
    PcKey key;
};

using namespace pc_key;
constexpr Named kNamed[] = {
    {SDLK_RETURN, kEnter},        {SDLK_ESCAPE, kEscape},        {SDLK_BACKSPACE, kBackspace},
    {SDLK_TAB, kTab},             {SDLK_F1, kF1},                {SDLK_F2, {60}},
    {SDLK_F3, {61}},              {SDLK_F4, {62}},               {SDLK_F5, {63}},
    {SDLK_F6, {64}},              {SDLK_F7, {65}},               {SDLK_F8, {66}},
    {SDLK_F9, {67}},              {SDLK_F10, kF10},              {SDLK_F11, kF11},
    {SDLK_F12, kF12},             {SDLK_HOME, kHome},            {SDLK_UP, kUp},
    {SDLK_PAGEUP, kPageUp},       {SDLK_LEFT, kLeft},            {SDLK_RIGHT, kRight},
    {SDLK_END, kEnd},             {SDLK_DOWN, kDown},            {SDLK_PAGEDOWN, kPageDown},
    {SDLK_INSERT, kInsert},       {SDLK_DELETE, kDelete},        {SDLK_KP_7, kKeypad7},
    {SDLK_KP_8, kKeypad8},        {SDLK_KP_9, kKeypad9},         {SDLK_KP_MINUS, kKeypadMinus},
    {SDLK_KP_4, kKeypad4},        {SDLK_KP_5, kKeypad5},         {SDLK_KP_6, kKeypad6},
    {SDLK_KP_PLUS, kKeypadPlus},  {SDLK_KP_1, kKeypad1},         {SDLK_KP_2, kKeypad2},
    {SDLK_KP_3, kKeypad3},        {SDLK_KP_0, kKeypad0},         {SDLK_KP_PERIOD, kKeypadPeriod},
    {SDLK_KP_MULTIPLY, kKeypadMultiply}, {SDLK_KP_ENTER, kKeypadEnter}, {SDLK_KP_DIVIDE, kKeypadDivide},
};

constexpr bool IsCharacter(SDL_Keycode sym) { return sym >= 0x20 && sym != 0x7F && !(sym & SDLK_SCANCODE_MASK); }

PcKey NamedPlace(SDL_Keycode sym) {
    for (const Named& n : kNamed) {
        if (sym == n.sym) return n.key;
    }
    return {};
}

PcModifiers ModifiersOf(uint16_t mod) {
    PcModifiers m;
    m.shift = mod & KMOD_SHIFT;
    m.ctrl = mod & KMOD_CTRL;
    m.alt = mod & KMOD_LALT;
    m.rightAlt = mod & KMOD_RALT;  // SDL does not tell AltGr from Alt
    m.capsLock = mod & KMOD_CAPS;
    m.numLock = mod & KMOD_NUM;
    return m;
}

// A key event in the PC's terms, and whether the key types (and so waits
// for its text).
struct Mapped {
    PcKeyPress press;
    bool types = false;
};

Mapped Map(const SDL_Keysym& key) {
    // The keysym is the layout's own character on the key.
    const char32_t plain = IsCharacter(key.sym) ? static_cast<char32_t>(key.sym) : 0;
    PcKeyPress press{TypingPlace(key.scancode), ModifiersOf(key.mod), plain};
    if (press.key.scan != 0) return {press, true};
    press.key = NamedPlace(key.sym);
    if (press.key.scan != 0) return {press, false};
    // A character on a key SDL cannot place, which the PC's table places
    // by that character.
    return {press, plain != 0};
}

}  // namespace

PcKeyPress PressOf(const SDL_Keysym& key) { return Map(key).press; }

namespace {

// The key that waits for its text, if any.
bool waiting = false;
PcKeyPress waitingPress;

void Give(const PcKeyPress& press, char32_t typed) {
    const PcKeystroke code = TranslatePcKey(press, typed);
    if (code.valid) PushKey(code.character, code.scan);
}

void Finish(char32_t typed) {
    waiting = false;
    Give(waitingPress, typed);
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
    const Mapped mapped = Map(key);
    if (!mapped.types) {
        // Keys that type nothing are done at once (their text, such as a
        // keypad digit's, is not theirs to give).
        Give(mapped.press, 0);
        return;
    }
    waiting = true;
    waitingPress = mapped.press;
}

void TextEventCame(const char* utf8) {
    // Text with no key waiting (a keypad digit's, an input method's late
    // answer) was given already, or stands for no key.
    if (waiting) Finish(FirstCharacter(utf8));
}

void EventsHandled() {
    if (waiting) Finish(0);
}
