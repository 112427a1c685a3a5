/*
 * Works out the game's directories from the environment, the user's password entry and the place
 * of the program, then moves the process into the player's own. EnterPlayDirectory runs the chain:
 * find the installed data, find the player's directory, seed it, enter it, set the picture folder.
 * Each step needs the one before, and the first failure ends the program. An empty string has two
 * senses: from a lookup it means nothing was found, from a step that acts it means success.
 */
#include "program/play_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/host/files.hpp"
#include "platform/host/pictures.hpp"

#ifndef VUSK_DATA_FROM_BIN
#define VUSK_DATA_FROM_BIN "../share/vusk"
#endif
#ifndef VUSK_BIN_NAME
#define VUSK_BIN_NAME "bin"
#endif

namespace {

struct SeedFile {
    const char* name;
    bool replace;  // a copy from an older version gives way to the new one
};
// The key file is the player's: made once, never overwritten.
constexpr SeedFile kSeedFiles[] = {{"EGAVGA.BGI", true}, {"vusk.zsn", true}, {"vusk.cfg", false}};

// An unset variable (null), an empty one and a relative path all count as not given.
bool Absolute(const char* path) { return path && path[0] == '/'; }

// The password entry stands in when HOME is unusable. Its text belongs to the C library, so it is
// returned as a copy.
std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (Absolute(home)) return home;
    const passwd* user = getpwuid(getuid());
    return user && Absolute(user->pw_dir) ? user->pw_dir : "";
}

std::string ConfigDirectory(const std::string& home) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    return Absolute(configHome) ? configHome : home + "/.config";
}

// XDG_PICTURES_DIR="$HOME/..." or an absolute path, as the desktop writes
// it; the file is read, never run.
std::string DesktopPicturesFolder(const std::string& home) {
    // A file far larger than any desktop writes is none of its.
    constexpr size_t kLargest = 65536;
    std::vector<char> bytes;
    // Asking for one byte over the limit tells a file of exactly 65536 bytes, which is used, from
    // a larger one, which is dropped whole instead of being read cut short.
    if (!ReadRegular(ConfigDirectory(home) + "/user-dirs.dirs", true, kLargest + 1, bytes) || bytes.size() > kLargest)
        bytes.clear();
    const std::string_view dirs(bytes.data(), bytes.size());
    std::string folder;
    for (size_t at = 0; at < dirs.size();) {
        // On a last line without a newline find gives npos, which min turns into the end of the
        // text.
        const size_t end = std::min(dirs.find('\n', at), dirs.size());
        const std::string_view line(dirs.data() + at, end - at);
        at = end + 1;
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
        // The length test asks for a closing quote besides the opening one. A line of just the 18
        // characters of kKey also ends in a quote, and the length taken below would wrap around.
        if (!line.starts_with(kKey) || line.size() < kKey.size() + 1 || line.back() != '"') continue;
        std::string value(line.substr(kKey.size(), line.size() - kKey.size() - 1));
        // "$HOME" is five characters, so "$HOME/Bilder" with home /home/p becomes /home/p/Bilder.
        if (value.starts_with("$HOME/") || value == "$HOME") value = home + value.substr(5);
        // The last usable line wins, as with assignments in a shell. Backslash escapes are not
        // decoded, so a value holding one is passed over.
        if (value.starts_with('/') && value.find('\\') == std::string::npos) folder = value;
    }
    return folder.empty() ? home + "/Pictures" : folder;
}

}  // namespace

std::string PlayerPicturesDirectory() {
    const std::string home = HomeDirectory();
    // A home of "/" counts as none here, though PlayerDirectory accepts it.
    return home.empty() || home == "/" ? "" : DesktopPicturesFolder(home) + "/vusk";
}

std::string InstalledDataDirectory(const std::string& programDirectory) {
    // bin/ as installed here, or games/, where Debian's package puts it.
    const size_t slash = programDirectory.rfind('/');
    const std::string name = slash == std::string::npos ? "" : programDirectory.substr(slash + 1);
    if (name != VUSK_BIN_NAME && name != "games") return "";
    const std::string data = programDirectory + "/" VUSK_DATA_FROM_BIN;
    // Many directories are called bin; the driver file beside the data settles that this one is
    // the game's.
    return FileExists(data + "/EGAVGA.BGI") ? data : "";
}

std::string PlayerDirectory() {
    // A relative XDG_DATA_HOME is to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (Absolute(dataHome)) return std::string(dataHome) + "/vusk";
    const std::string home = HomeDirectory();
    // A home of "/" is dropped to "" so that the path does not begin with two slashes.
    return home.empty() ? "" : (home == "/" ? "" : home) + "/.local/share/vusk";
}

std::string SeedPlayerDirectory(const std::string& data, const std::string& player) {
    if (const std::string why = MakeDirectories(player); !why.empty()) return "cannot make " + player + ": " + why;
    for (const SeedFile& file : kSeedFiles) {
        const std::string from = data + "/" + file.name;
        const std::string to = player + "/" + file.name;
        // Only replaceable files are compared. vusk.cfg goes straight to CopyFileWhole, and the
        // false passed there is all that guards the player's keys.
        if (file.replace && SameCopy(from, to)) continue;
        if (const std::string why = CopyFileWhole(from, to, file.replace); !why.empty()) {
            return "cannot copy " + from + " to " + to + ": " + why;
        }
    }
    return "";
}

void EnterPlayDirectory() {
    const std::string data = InstalledDataDirectory(ProgramDirectory());
    if (data.empty()) return;
    const std::string player = PlayerDirectory();
    std::string why = player.empty() ? "cannot find the home directory: HOME is not set"
                                     : SeedPlayerDirectory(data, player);
    if (why.empty()) {
        const std::string reason = ChangeDirectory(player);
        if (!reason.empty()) why = "cannot enter " + player + ": " + reason;
    }
    if (why.empty()) {
        // Reached only once the directory has been entered.
        SavePicturesIn(PlayerPicturesDirectory());
        return;
    }
    std::fprintf(stderr, "vusk: %s\n", why.c_str());
    std::exit(1);
}

// Neither seeds nor changes directory, so unlike EnterPlayDirectory it has no failure to report.
std::string JoinedGameFiles() {
    const std::string self = ProgramDirectory();
    const std::string data = InstalledDataDirectory(self);
    if (data.empty()) return self;
    SavePicturesIn(PlayerPicturesDirectory());
    return data;
}
