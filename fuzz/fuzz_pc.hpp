// What the fuzz targets share: a working directory of their own, files
// written into it, and a check that no file is left open.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_pc {

inline std::filesystem::path& WorkDir() {
    static std::filesystem::path dir;
    return dir;
}

// The game looks for its files in the current directory: give it a fresh one.
inline void EnterWorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vusk-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    WorkDir() = pattern;
    std::filesystem::current_path(WorkDir());
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(WorkDir(), ignored);
    });
}

inline void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

inline std::string ReadFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The lowest free descriptor: it moves up when a file is left open.
inline int LowestFreeFd() {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

// A broken promise of the code under test: report it the way a sanitizer would.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

}  // namespace fuzz_pc
