// The Pause key, as the PC's BIOS had it: the program stands still inside
// its platform call until the next key press, which goes nowhere. The
// timer tick runs on its own thread and plays on.
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/sdl_gamepad.hpp"

namespace {

constexpr int kSliceMs = 10;  // a signal's break is seen this soon
bool paused = false;

bool IsModifier(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK: return true;
        default: return false;
    }
}

// The text that SDL sends right behind a key is the same keystroke.
void DropTextOfKey() {
    SDL_Event next;
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           (next.type == SDL_TEXTINPUT || next.type == SDL_TEXTEDITING)) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

void Key(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& key = event.keysym;
    if (event.repeat || IsModifier(key.sym)) return;
    if ((key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) && (key.mod & KMOD_CTRL)) {
        RaiseBreak();
        return;
    }
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
        sdl::ToggleFullscreen();
        return;
    }
    if (key.sym == SDLK_PRINTSCREEN) {
        sdl::PrintScreen();
        return;
    }
    paused = false;
    DropTextOfKey();
}

void Event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: RaiseBreak(); break;
        case SDL_KEYDOWN: Key(event.key); break;
        case SDL_WINDOWEVENT:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: sdl::RedrawWindow(); break;
        default: sdl::HandleGamepadEvent(event); break;
    }
}

}  // namespace

namespace sdl {

void Pause() {
    if (paused) return;
    paused = true;
    while (paused && !BreakRaised()) {
        PresentIfDue();
        PollGamepads();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kSliceMs)) Event(event);
    }
    paused = false;
}

bool Paused() { return paused; }

void KeyWhilePaused(bool repeat) {
    if (!repeat) paused = false;
}

}  // namespace sdl
