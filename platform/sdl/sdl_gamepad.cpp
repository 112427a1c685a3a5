// Gamepads as keys: SDL's game controllers handed to the PC's gamepads
// (platform/pc/gamepads), which turn them into the players' keys.
#include <array>

#include "platform/pc/gamepads.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/steering_keys.hpp"
#include "platform/sdl/sdl_gamepad.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

// The open controller of each player, to close when it goes.
std::array<SDL_GameController*, kSteeringPlayers> controllers{};
bool opened = false;

// A pad's key while paused only ends the pause.
void Type(uint8_t character, uint8_t scan, bool repeat) {
    if (sdl::Paused()) {
        sdl::KeyWhilePaused(repeat);
        return;
    }
    PushKey(character, scan);
}

void Add(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Already ours (SDL may tell of a pad twice), or a fifth one: ignored.
    const int player = ConnectGamepad(id);
    if (!player) {
        SDL_GameControllerClose(controller);
        return;
    }
    controllers[player - 1] = controller;
    SDL_GameControllerSetPlayerIndex(controller, player - 1);  // the pad's own lights, where it has them
}

void Remove(SDL_JoystickID id) {
    const int player = GamepadPlayer(id);
    if (!player) return;
    SDL_GameControllerClose(controllers[player - 1]);
    controllers[player - 1] = nullptr;
    DisconnectGamepad(id);
}

bool Button(int player, uint8_t button, bool down) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return MoveGamepadButton(player, kPadUp, down);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return MoveGamepadButton(player, kPadDown, down);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return MoveGamepadButton(player, kPadLeft, down);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return MoveGamepadButton(player, kPadRight, down);
        case SDL_CONTROLLER_BUTTON_START: return MoveGamepadButton(player, kPadStart, down);
        case SDL_CONTROLLER_BUTTON_BACK: return MoveGamepadButton(player, kPadBack, down);
        case SDL_CONTROLLER_BUTTON_A: return MoveGamepadButton(player, kPadA, down);
        default: return false;
    }
}

bool Axis(int player, uint8_t axis, int16_t value) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return MoveGamepadStick(player, kPadStickX, value);
        case SDL_CONTROLLER_AXIS_LEFTY: return MoveGamepadStick(player, kPadStickY, value);
        default: return false;
    }
}

}  // namespace

namespace sdl {

bool PollGamepads() {
    if (!opened) {
        opened = true;
        SetGamepadTyping(Type);
        // Without the subsystem there are simply no pads.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    }
    FeedMorePads();
    return RepeatGamepads();
}

bool HandleGamepadEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: Add(event.cdevice.which); return false;
        case SDL_CONTROLLERDEVICEREMOVED: Remove(event.cdevice.which); return false;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int player = GamepadPlayer(event.cbutton.which);
            return player && Button(player, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int player = GamepadPlayer(event.caxis.which);
            return player && Axis(player, event.caxis.axis, event.caxis.value);
        }
        default: return false;
    }
}

int GamepadPlayer(SDL_JoystickID id) { return ::GamepadPlayer(id); }

}  // namespace sdl

