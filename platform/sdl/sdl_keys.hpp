// SDL key events as PC keys (platform/pc/pc_keys): each event mapped once
// onto the PC's terms, then given with the text SDL sends behind it.
#pragma once
#include <SDL.h>

#include "platform/pc/pc_keys.hpp"

// The press of a key event: the place, the modifiers and the layout's own
// character on the key (no place for a key SDL cannot place).
PcKeyPress PressOf(const SDL_Keysym& key);

// SDL sends a key's text right behind its key event, in the same batch:
// a key that types waits for it, and the end of the batch gives a waiting
// key none. Keystrokes go to the BIOS buffer.
void KeyEventCame(const SDL_Keysym& key);
void TextEventCame(const char* utf8);
void EventsHandled();
