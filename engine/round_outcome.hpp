// The outcome of a round: the win of the last player left and the retry prompt.
#pragma once
#include <array>
#include <cstdint>

// Where the wins counters stand in the status bar, for players 1 to 4.
inline constexpr std::array<int16_t, 5> winsCounterX{0, 530, 560, 590, 620};
inline constexpr int16_t winsCounterY = 5;

// Gives the round to a lone survivor; once no one is left, shows the prompt.
void ResolveRoundOutcome();
// "Retry:ENTER,SPACE  Quit:ESC" in white at size 2; leaves text size 1.
void DrawRetryPrompt();
