// SDL key events as PC keys (platform/pc_keys): the place, the modifiers
// and the text SDL sends behind a key.
#pragma once
#include <SDL.h>

#include "platform/pc/pc_keys.hpp"

// The keystroke of a key event. typed is the character that the layout
// typed for it (the text SDL sent behind it), 0 when none came; not valid
// for keys that make none (modifiers alone, dead keys, characters that code
// page 437 lacks).
PcKeystroke TranslateKey(const SDL_Keysym& key, char32_t typed);

// SDL sends a key's text right behind its key event, in the same batch:
// a key that types waits for it, and the end of the batch gives a waiting
// key none. Keystrokes go to the BIOS buffer.
void KeyEventCame(const SDL_Keysym& key);
void TextEventCame(const char* utf8);
void EventsHandled();
