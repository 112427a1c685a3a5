// Print Screen: the screen as shown, saved as a PNG in the pictures
// directory (platform/host/pictures.hpp). The PC printed it; a file is
// today's paper.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/host/files.hpp"
#include "platform/host/pictures.hpp"
#include "platform/host/png.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/pc/shown.hpp"
#include "platform/sdl/sdl_gamepad.hpp"

namespace {

constexpr int kMostTries = 1000;

// A new file of its own: a shot never overwrites anything.
int CreateShotFile(const std::string& directory, std::string& name) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= kMostTries; ++n) {
        char file[64];
        if (n == 1) std::snprintf(file, sizeof file, "vusk-%s.png", stamp);
        else std::snprintf(file, sizeof file, "vusk-%s-%d.png", stamp, n);
        name = directory + file;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

namespace sdl {

void PrintScreen() {
    const Picture picture = ShownPicture();
    std::string directory = PicturesDirectory();
    if (!directory.empty()) {
        if (const std::string why = MakeDirectories(directory); !why.empty()) {
            std::fprintf(stderr, "vusk: the screen was not saved: cannot make %s: %s\n", directory.c_str(), why.c_str());
            return;
        }
        directory += '/';
    } else if (char here[4096]; getcwd(here, sizeof here)) {
        directory = std::string(here) + "/";  // the line names the file wherever the player is
    }
    std::string name;
    const int fd = CreateShotFile(directory, name);
    if (fd < 0) {
        std::fprintf(stderr, "vusk: the screen was not saved as %s: %s\n", name.c_str(), std::strerror(errno));
        return;
    }
    FILE* out = fdopen(fd, "wb");
    errno = 0;
    bool saved = out && WritePng(out, picture.width, picture.height, picture.pixels.data(), Palette());
    int error = errno;
    if ((out ? std::fclose(out) : close(fd)) != 0 && saved) {
        saved = false;
        error = errno;
    }
    if (saved) {
        std::fprintf(stderr, "vusk: the screen is saved as %s\n", name.c_str());
        return;
    }
    unlink(name.c_str());  // ours alone: it was made new above
    std::fprintf(stderr, "vusk: the screen was not saved as %s: %s\n", name.c_str(),
                 std::strerror(error ? error : EIO));
}

}  // namespace sdl
