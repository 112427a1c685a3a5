// The final score screen: ranks the players and waits for SPACE, ENTER or ESC.
#pragma once
void ShowFinalScore();
