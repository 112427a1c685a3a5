// Runs a shell command line for a test: its standard output and exit code.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

inline std::pair<std::string, int> Shell(const std::string& command) {
    FILE* run = popen(command.c_str(), "r");
    std::string out;
    if (!run) return {out, -1};
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, run)) > 0) out.append(chunk, n);
    const int status = pclose(run);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
