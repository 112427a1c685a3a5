// Asks from other threads, carried to the game's thread as SDL user events
// (SDL_PushEvent is safe from any thread, and wakes the waits).
#include <mutex>

#include "platform/host/from_afar.hpp"
#include "platform/pc/gamepads.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/sdl/sdl_host.hpp"

namespace {

enum Ask : Sint32 { kKey = 1, kTitle, kPad };

std::mutex titleLock;
std::string title = "VUSK";

void Push(Ask ask, uint8_t character = 0, uint8_t scan = 0) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = ask;
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(character << 8 | scan));
    SDL_PushEvent(&event);
}

}  // namespace

namespace host {

void PushKeyFromAfar(uint8_t character, uint8_t scan) { Push(kKey, character, scan); }

void PadFromAfar(int64_t id, PadNews news, int value) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = kPad;
    event.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    event.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int>(news) << 8 | (value & 0xFF)));
    SDL_PushEvent(&event);
}

// The pipe, not an event: it wakes a wait at once, with or without a window
// (SDL tells of a pushed event before it is queued, so a wait woken by one
// looks twice).
void WakeFromAfar() { sdl::RingWakePipe(); }

void SetTitleFromAfar(const std::string& words) {
    {
        const std::lock_guard hold(titleLock);
        title = words.empty() ? "VUSK" : "VUSK: " + words;
    }
    Push(kTitle);
}

}  // namespace host

namespace sdl {

std::string WindowTitle() {
    const std::lock_guard hold(titleLock);
    return title;
}

bool HandleFromAfar(const SDL_UserEvent& event) {
    switch (event.code) {
        case kKey: {
            const auto both = static_cast<unsigned>(reinterpret_cast<uintptr_t>(event.data1));
            PushKey(static_cast<uint8_t>(both >> 8), static_cast<uint8_t>(both));
            return true;
        }
        case kPad: {
            const auto id = static_cast<int64_t>(reinterpret_cast<intptr_t>(event.data1));
            const auto both = static_cast<int>(reinterpret_cast<intptr_t>(event.data2));
            const auto news = static_cast<host::PadNews>(both >> 8);
            const int value = static_cast<int8_t>(both & 0xFF);
            switch (news) {
                case host::PadNews::kPlugged: ConnectGamepad(id); return false;
                case host::PadNews::kPulled: DisconnectGamepad(id); return false;
                case host::PadNews::kPointed: return PointGamepad(GamepadPlayer(id), value);
                case host::PadNews::kPressed:
                    return MoveGamepadButton(GamepadPlayer(id), static_cast<GamepadButton>(value), true);
            }
            return false;
        }
        case kTitle:
            if (WindowOpen()) SDL_SetWindowTitle(Window(), WindowTitle().c_str());
            return false;
        default: return false;  // a signal's wake-up (sdl_input)
    }
}

}  // namespace sdl
