// The key file vusk.cfg: the sixteen steering keys, four per player.
#pragma once

// Loads the keys of players 1, 2, ... until the file ends (at most player 4).
void ReadKeyFile();
// Saves all sixteen keys over the old ones in place (a missing file is made
// anew), then cuts the file to sixteen bytes and commits it to disk.
void WriteKeyFile();
