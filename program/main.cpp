#include "program/match_loop.hpp"
#include "program/play_directory.hpp"

int main() {
    EnterPlayDirectory();
    RunMatchLoop();
}
