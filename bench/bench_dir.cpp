/*
 * Gives a benchmark a temporary directory with the game's files in it, and a graphics window on
 * top. Both entry points do their work once per process, so every benchmark can call them first.
 */
#include "bench/bench_dir.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/pc/calls.hpp"
#include "platform/pc/graphics.hpp"

namespace {

std::filesystem::path dir;

void RemoveDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace

void EnterGameDir() {
    if (!dir.empty()) return;
    char pattern[] = "/tmp/vusk-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    dir = pattern;
    // Registered once dir is built, so it runs at exit before dir's own destructor.
    std::atexit(RemoveDir);
    const std::filesystem::path game(VUSK_GAME_DIR);
    for (const char* name : {"EGAVGA.BGI", "vusk.cfg"}) std::filesystem::copy_file(game / name, dir / name);
    std::filesystem::current_path(dir);
}

void OpenWindow() {
    static bool open = false;
    if (open) return;
    EnterGameDir();
    InitGraph(0, 0, "");
    if (GraphResult() != grOk) {
        std::fputs("no window\n", stderr);
        std::exit(1);
    }
    open = true;
}
