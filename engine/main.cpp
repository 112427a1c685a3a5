/*
 * Runs the match loop and exits with 0 when it returns.
 */
#include "engine/match_loop.hpp"

int main() { RunMatchLoop(); }
