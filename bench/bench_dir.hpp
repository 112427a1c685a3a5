// A private working directory holding the game's files, as the program
// expects them in its current directory.
#pragma once

// Creates it, copies EGAVGA.BGI and vusk.cfg from the build's game
// directory and makes it current; it is removed at exit.
void EnterGameDir();

// Enters the game directory and opens the window once; ends the benchmark
// when there is no display.
void OpenWindow();
