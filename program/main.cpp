#include "program/match_loop.hpp"

int main() { RunMatchLoop(); }
