#include "platform/pc/gamepads.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/host/host.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/steering_keys.hpp"

namespace {

constexpr int64_t kMs = 1'000'000;
// Pads come with no repeat rate of their own: a held direction repeats with
// the X server's default typematic rate, 660 ms, then 25 a second.
constexpr int64_t kRepeatDelayNs = 660 * kMs;
constexpr int64_t kRepeatPeriodNs = 40 * kMs;
// The stick turns past half its travel and lets go below three eighths, so
// that a stick resting near the edge does not type again and again.
constexpr int kStickOn = 16384;
constexpr int kStickOff = 12288;
// Near a diagonal the other axis takes over only when clearly stronger.
constexpr int kAxisMargin = 4096;
constexpr int kNone = -1;

struct Pad {
    bool connected = false;
    int64_t id = 0;
    std::array<bool, 4> dpad{};  // held, by SteeringDirection
    int lastDpad = kNone;        // the one pressed last
    int x = 0;
    int y = 0;
    int stick = kNone;
    int direction = kNone;  // what the pad points at: the D-pad first
    int64_t nextRepeatNs = 0;
};

std::array<Pad, kSteeringPlayers> pads;
const GamepadForwarding* forwarding = nullptr;

void PushTyped(uint8_t character, uint8_t scan, bool) { PushKey(character, scan); }
GamepadTyping typing = PushTyped;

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

// A steering key as the keyboard would type it: the arrows as extended
// keys, characters with their own scan code.
bool TypeSteeringKey(int player, int direction, bool repeat) {
    const uint8_t code = SteeringKey(player, static_cast<SteeringDirection>(direction));
    if (code == 0) return false;
    switch (code) {
        case 72:
        case 75:
        case 77:
        case 80: typing(0, code, repeat); break;
        default: typing(code, code < kScanOf.size() ? kScanOf[code] : 0, repeat); break;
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
    if (forwarding) {
        forwarding->pointed(player, direction);
        return false;
    }
    if (direction == kNone) return false;
    pad.nextRepeatNs = host::MonotonicNs() + kRepeatDelayNs;
    return TypeSteeringKey(player, direction, false);
}

bool Steers(int player) { return player >= 1 && player <= kSteeringPlayers && pads[player - 1].connected; }

}  // namespace

void SetGamepadTyping(GamepadTyping type) { typing = type ? type : PushTyped; }

int GamepadPlayer(int64_t id) {
    for (int i = 0; i < kSteeringPlayers; ++i)
        if (pads[i].connected && pads[i].id == id) return i + 1;
    return 0;
}

bool GamepadHeld() {
    return !forwarding &&
           std::any_of(pads.begin(), pads.end(), [](const Pad& p) { return p.connected && p.direction != kNone; });
}

void ForwardGamepads(const GamepadForwarding* to) { forwarding = to; }

int ConnectGamepad(int64_t id) {
    if (GamepadPlayer(id)) return 0;
    for (int i = 0; i < kSteeringPlayers; ++i) {
        if (pads[i].connected) continue;
        pads[i] = Pad{};
        pads[i].connected = true;
        pads[i].id = id;
        if (forwarding) forwarding->plugged(i + 1);
        return i + 1;
    }
    return 0;
}

void DisconnectGamepad(int64_t id) {
    const int player = GamepadPlayer(id);
    if (!player) return;
    pads[player - 1] = Pad{};
    if (forwarding) forwarding->pulled(player);
}

bool MoveGamepadButton(int player, GamepadButton button, bool down) {
    if (!Steers(player)) return false;
    Pad& pad = pads[player - 1];
    if (button <= kPadRight) {
        pad.dpad[button] = down;
        if (down) pad.lastDpad = button;
        return Steer(player);
    }
    if (!down) return false;
    if (forwarding) {
        forwarding->pressed(player, button);
        return false;
    }
    switch (button) {
        case kPadStart: typing(13, 28, false); return true;
        case kPadBack: typing(27, 1, false); return true;
        case kPadA: typing(32, 57, false); return true;
        default: return false;
    }
}

bool MoveGamepadStick(int player, GamepadAxis axis, int value) {
    if (!Steers(player)) return false;
    Pad& pad = pads[player - 1];
    (axis == kPadStickX ? pad.x : pad.y) = std::clamp(value, -32768, 32767);
    return Steer(player);
}

bool PointGamepad(int player, int direction) {
    if (!Steers(player)) return false;
    Pad& pad = pads[player - 1];
    pad.dpad = {};
    if (direction >= 0 && direction < 4) {
        pad.dpad[direction] = true;
        pad.lastDpad = direction;
    }
    return Steer(player);
}

bool RepeatGamepads() {
    if (forwarding) return false;
    bool typed = false;
    const int64_t now = host::MonotonicNs();
    for (int player = 1; player <= kSteeringPlayers; ++player) {
        Pad& pad = pads[player - 1];
        if (!pad.connected || pad.direction == kNone) continue;
        // A host that looked away for long finds a full buffer anyway.
        for (int n = 0; pad.nextRepeatNs <= now && n < kKeyBufferSize; ++n) {
            pad.nextRepeatNs += kRepeatPeriodNs;
            typed |= TypeSteeringKey(player, pad.direction, true);
        }
        if (pad.nextRepeatNs <= now) pad.nextRepeatNs = now + kRepeatPeriodNs;
    }
    return typed;
}

void ResetGamepads() {
    pads = {};
    forwarding = nullptr;
}
