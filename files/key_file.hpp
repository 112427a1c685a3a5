// The key file vusk.cfg: the sixteen steering keys, four per player.
#pragma once

// Loads the keys of players 1, 2, ... until the file ends (at most player 4).
void ReadKeyFile();
// Saves all sixteen keys; the old file stays whole until the new one is complete.
void WriteKeyFile();
