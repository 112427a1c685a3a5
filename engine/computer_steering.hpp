// Computer steering: looks ahead by reading pixels and turns by chance.
#pragma once

// Gives computer player `player` (1 to 4) its direction for the coming step.
void SteerComputer(int player);
