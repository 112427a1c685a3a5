// Writes the key file vusk.cfg with the default keys, unless one is there
// already: the players' own keys survive a rebuild.
//   make_keys vusk.cfg
#include <filesystem>
#include <fstream>
#include <iostream>

#include "screens/settings_screen.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_keys vusk.cfg\n";
        return 2;
    }
    if (std::filesystem::exists(argv[1])) return 0;
    std::ofstream out(argv[1], std::ios::binary);
    for (const auto& player : kDefaultKeys) {
        out.write(reinterpret_cast<const char*>(player.data()), static_cast<std::streamsize>(player.size()));
    }
    if (!out) {
        std::cerr << "make_keys: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
