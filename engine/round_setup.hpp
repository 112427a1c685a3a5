// Round set-up: the players on the start line and the arena of the level.
#pragma once
#include <string_view>

// The status bar's title: the game's name and our credit, 58 characters,
// so that it ends beside the divider.
inline constexpr std::string_view titleName = "VUSK v1,4 BETA ";
inline constexpr std::string_view titleCredit = "written by the VUSK team for 2 to 4 players";
static_assert(titleName.size() == 15 && titleCredit.size() == 43 && titleName.size() + titleCredit.size() == 58);

void SetUpRound();
