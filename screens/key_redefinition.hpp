// The key redefinition page behind hotkey r of the settings screen.
#pragma once

// Asks every player for the four steering keys (ESC keeps a key), warns of
// keys used twice, waits for a key and returns with the screen cleared.
void RedefineKeys();
