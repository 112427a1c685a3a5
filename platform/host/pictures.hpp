// Where the host saves the pictures of Print Screen: the current directory,
// unless the program names another; that one is made at the first picture.
#pragma once
#include <string>

void SavePicturesIn(std::string directory);
// "" is the current directory.
const std::string& PicturesDirectory();
