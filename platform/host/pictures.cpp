/*
 * Keeps one directory name for the process; SavePicturesIn replaces it.
 */
#include "platform/host/pictures.hpp"

#include <utility>

namespace {
std::string directory;
}  // namespace

void SavePicturesIn(std::string to) { directory = std::move(to); }

const std::string& PicturesDirectory() { return directory; }
