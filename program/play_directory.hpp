// Where the program plays. From its build tree it plays where it is started,
// beside its files. Installed, it plays in the player's own directory, made
// and filled from the installed files on the way in.
#pragma once
#include <string>

// The installed files (bin/../share/vusk, or games/../share/vusk in the
// Debian package, from the program's directory), or "" when the program does
// not lie in an installed tree.
std::string InstalledDataDirectory(const std::string& programDirectory);
// $XDG_DATA_HOME/vusk, or ~/.local/share/vusk; "" when there is no home.
std::string PlayerDirectory();
// Where the installed game saves Print Screen's pictures: a vusk folder in
// the desktop's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs), or in
// ~/Pictures when the desktop names none; "" when there is no home.
std::string PlayerPicturesDirectory();
// Makes the player's directory and gives it the driver file, the tune and,
// when it has none, the default keys; a driver file or tune that is not a
// regular file of the installed bytes (an older one, a link, a FIFO) is
// replaced. Safe from several programs at once. "" or what could not be
// done and why.
std::string SeedPlayerDirectory(const std::string& data, const std::string& player);
// Installed, enters the seeded player's directory and saves pictures in the
// player's pictures folder; a directory that cannot be
// made or seeded is one line on standard error and exit code 1.
void EnterPlayDirectory();
// A joined machine of a network match plays where it is started and touches
// no game file of its own: the directory its driver file is read from (the
// installed files, or the program's own directory in its build tree).
// Installed, it saves pictures in the player's pictures folder too.
std::string JoinedGameFiles();
