// Pictures shown in step with another machine's: a program that serves its
// window to others hears of each new picture it showed, and one that shows
// another's shows a new picture only when told (or when its window must be
// drawn whole), so both windows change together. On the game's thread.
#pragma once

namespace host {

// Called after each present that put a new picture in the window.
void OnPresented(void (*presented)());
// From now on the window shows a new picture only at PresentNow.
void PresentOnlyWhenTold();
// Shows the picture as it is now, if it changed, whatever the refresh grid.
void PresentNow();

}  // namespace host
