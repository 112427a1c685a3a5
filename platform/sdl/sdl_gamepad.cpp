// Gamepads as keys: up to four controllers, players 1 to 4 in the order
// they were connected, whose D-pad and left stick type that player's
// steering keys and whose START, BACK and A type ENTER, ESC and SPACE.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/host/host.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/sdl/sdl_gamepad.hpp"
#include "platform/pc/steering_keys.hpp"

namespace {

// SDL gives no repeat rate for gamepads: a held direction repeats with the
// X server's default typematic rate, 660 ms, then 25 a second.
constexpr int64_t kRepeatDelayNs = 660 * sdl::kMs;
constexpr int64_t kRepeatPeriodNs = 40 * sdl::kMs;
// The stick turns past half its travel and lets go below three eighths, so
// that a stick resting near the edge does not type again and again.
constexpr int kStickOn = 16384;
constexpr int kStickOff = 12288;
// Near a diagonal the other axis takes over only when clearly stronger.
constexpr int kAxisMargin = 4096;
constexpr int kNone = -1;

struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::array<bool, 4> dpad{};  // held, by SteeringDirection
    int lastDpad = kNone;        // the one pressed last
    int x = 0;
    int y = 0;
    int stick = kNone;
    int direction = kNone;  // what the pad points at: the D-pad first
    int64_t nextRepeatNs = 0;
};

std::array<Pad, kSteeringPlayers> pads;
bool opened = false;

// The BIOS scan codes of the keys that type ASCII on a US keyboard.
constexpr std::array<uint8_t, 128> kScanOf = [] {
    std::array<uint8_t, 128> scan{};
    const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    const uint8_t first[] = {2, 16, 30, 43};
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; rows[r][i]; ++i) {
            scan[static_cast<uint8_t>(rows[r][i])] = static_cast<uint8_t>(first[r] + i);
            scan[static_cast<uint8_t>(shifted[r][i])] = static_cast<uint8_t>(first[r] + i);
        }
    }
    for (int c = 1; c <= 26; ++c) scan[c] = scan['a' + c - 1];  // Ctrl+letter
    scan[' '] = 57;
    scan[8] = 14;
    scan[9] = 15;
    scan[13] = 28;
    scan[27] = 1;
    return scan;
}();

void Type(uint8_t character, uint8_t scan, bool repeat) {
    if (sdl::Paused()) {
        sdl::KeyWhilePaused(repeat);
        return;
    }
    PushKey(character, scan);
}

// A steering key as the keyboard would type it: the arrows as extended
// keys, characters with their own scan code.
bool TypeSteeringKey(int player, int direction, bool repeat) {
    const uint8_t code = SteeringKey(player, static_cast<SteeringDirection>(direction));
    if (code == 0) return false;
    switch (code) {
        case 72:
        case 75:
        case 77:
        case 80: Type(0, code, repeat); break;
        default: Type(code, code < kScanOf.size() ? kScanOf[code] : 0, repeat); break;
    }
    return true;
}

int StickDirection(const Pad& pad) {
    const int ax = std::abs(pad.x), ay = std::abs(pad.y);
    if (pad.stick != kNone) {
        const bool horizontal = pad.stick == kSteerLeft || pad.stick == kSteerRight;
        const int own = horizontal ? ax : ay, other = horizontal ? ay : ax;
        const bool sameSide = horizontal ? (pad.x < 0) == (pad.stick == kSteerLeft)
                                         : (pad.y < 0) == (pad.stick == kSteerUp);
        if (sameSide && own >= kStickOff && other < own + kAxisMargin) return pad.stick;
    }
    if (std::max(ax, ay) < kStickOn) return kNone;
    if (ax > ay) return pad.x < 0 ? kSteerLeft : kSteerRight;
    return pad.y < 0 ? kSteerUp : kSteerDown;
}

int DpadDirection(const Pad& pad) {
    if (pad.lastDpad != kNone && pad.dpad[pad.lastDpad]) return pad.lastDpad;
    for (int d = 0; d < 4; ++d)
        if (pad.dpad[d]) return d;
    return kNone;
}

// Types the player's key once for each new direction.
bool Steer(int player) {
    Pad& pad = pads[player - 1];
    pad.stick = StickDirection(pad);
    const int dpad = DpadDirection(pad);
    const int direction = dpad != kNone ? dpad : pad.stick;
    if (direction == pad.direction) return false;
    pad.direction = direction;
    if (direction == kNone) return false;
    pad.nextRepeatNs = host::MonotonicNs() + kRepeatDelayNs;
    return TypeSteeringKey(player, direction, false);
}

int PlayerOf(SDL_JoystickID id) {
    for (int i = 0; i < kSteeringPlayers; ++i)
        if (pads[i].controller && pads[i].id == id) return i + 1;
    return 0;
}

void Add(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    int free = kNone;
    for (int i = kSteeringPlayers - 1; i >= 0; --i)
        if (!pads[i].controller) free = i;
    // Already ours (SDL may tell of a pad twice), or a fifth one: ignored.
    if (PlayerOf(id) || free == kNone) {
        SDL_GameControllerClose(controller);
        return;
    }
    pads[free] = Pad{};
    pads[free].controller = controller;
    pads[free].id = id;
    SDL_GameControllerSetPlayerIndex(controller, free);  // the pad's own lights, where it has them
}

void Remove(SDL_JoystickID id) {
    const int player = PlayerOf(id);
    if (!player) return;
    SDL_GameControllerClose(pads[player - 1].controller);
    pads[player - 1] = Pad{};
}

int DpadOf(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return kSteerUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kSteerDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kSteerLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kSteerRight;
        default: return kNone;
    }
}

bool Button(int player, uint8_t button, bool down) {
    Pad& pad = pads[player - 1];
    const int d = DpadOf(button);
    if (d != kNone) {
        pad.dpad[d] = down;
        if (down) pad.lastDpad = d;
        return Steer(player);
    }
    if (!down) return false;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_START: Type(13, 28, false); return true;
        case SDL_CONTROLLER_BUTTON_BACK: Type(27, 1, false); return true;
        case SDL_CONTROLLER_BUTTON_A: Type(32, 57, false); return true;
        default: return false;
    }
}

bool Axis(int player, uint8_t axis, int16_t value) {
    Pad& pad = pads[player - 1];
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) pad.x = value;
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY) pad.y = value;
    else return false;
    return Steer(player);
}

}  // namespace

namespace sdl {

bool PollGamepads() {
    if (!opened) {
        opened = true;
        // Without the subsystem there are simply no pads.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    }
    FeedMorePads();
    bool typed = false;
    const int64_t now = host::MonotonicNs();
    for (int player = 1; player <= kSteeringPlayers; ++player) {
        Pad& pad = pads[player - 1];
        // A game that looked away for long finds a full buffer anyway.
        for (int n = 0; pad.direction != kNone && pad.nextRepeatNs <= now && n < kKeyBufferSize; ++n) {
            pad.nextRepeatNs += kRepeatPeriodNs;
            typed |= TypeSteeringKey(player, pad.direction, true);
        }
        if (pad.direction != kNone && pad.nextRepeatNs <= now) pad.nextRepeatNs = now + kRepeatPeriodNs;
    }
    return typed;
}

bool HandleGamepadEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: Add(event.cdevice.which); return false;
        case SDL_CONTROLLERDEVICEREMOVED: Remove(event.cdevice.which); return false;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int player = PlayerOf(event.cbutton.which);
            return player && Button(player, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int player = PlayerOf(event.caxis.which);
            return player && Axis(player, event.caxis.axis, event.caxis.value);
        }
        default: return false;
    }
}

int GamepadPlayer(SDL_JoystickID id) { return PlayerOf(id); }

}  // namespace sdl
