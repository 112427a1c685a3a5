// Included first into the game's tick and steering for tick_reads only:
// their pixel reads go through LoggedGetPixel, which logs each one.
#pragma once
#include "platform/pc/graphics.hpp"

int LoggedGetPixel(int x, int y);
#define GetPixel LoggedGetPixel
