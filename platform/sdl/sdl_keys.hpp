// SDL keys as a US keyboard under DOS gives them: (character, BIOS scan code).
#pragma once
#include <SDL.h>

#include <cstdint>

struct KeyCode {
    bool valid;
    uint8_t character;  // 0 for an extended key, whose code is then the scan code
    uint8_t scan;
};

// The keystroke that key sym with the modifiers mod (SDL_Keymod) makes;
// not valid for keys that make none (modifiers alone, unknown keys).
KeyCode TranslateKey(SDL_Keycode sym, uint16_t mod);
// The same for a key event: a key whose layout gives it no US key (a
// letter beyond ASCII) types the US key at its place.
KeyCode TranslateKeysym(const SDL_Keysym& key);
