// The game's pads are SDL's devices alone. A program built for tests
// links pads of its own in place of this file (tests/sdl/virtual_pads.cpp).
#include "platform/sdl/sdl_gamepad.hpp"

namespace sdl {

bool MorePads() { return false; }
void FeedMorePads() {}

}  // namespace sdl
