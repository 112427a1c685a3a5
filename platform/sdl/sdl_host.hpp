// What the files of the SDL host share among themselves.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

namespace sdl {

inline constexpr int64_t kMs = 1'000'000;

// sdl_input.cpp: wakes a wait, with or without a window (async-signal-safe).
void RingWakePipe();

// sdl_from_afar.cpp
// What other threads asked (platform/host/from_afar.hpp); true for input.
bool HandleFromAfar(const SDL_UserEvent& event);
// "VUSK", or what SetTitleFromAfar made of it.
std::string WindowTitle();

// sdl_window.cpp
bool WindowOpen();
SDL_Window* Window();
void ToggleFullscreen();

// sdl_video.cpp
// Shows the screen if it changed and a display refresh has passed since the
// last time.
void PresentIfDue();
// When PresentIfDue will next have something to do; INT64_MAX for never.
// Presents keep to the display's refresh periods, one a period at most.
int64_t NextPresentNs();
// What a recent present of a few changes took, to see whether one fits a wait.
int64_t PresentCostNs();
// The window has shown the game's picture (more than the opening black).
bool PictureShown();
// The window needs drawing again (exposed, resized, moved between displays).
void RedrawWindow();
// Presents into a window just opened and shown: black at once. Presents
// keep the window, and whether it goes through a renderer, for themselves,
// as they read them every frame.
void StartPresenting(SDL_Window* window, bool rendered);
// The window closes: nothing is presented until the next one starts.
void StopPresenting();

// sdl_layout.cpp
// Where the picture (kScreenWidth wide, height rows) goes in the window's
// drawable pixels. In a window: the largest whole step that fits. In
// fullscreen, when that step leaves over a fifth of the height unused, the
// largest picture of the same shape, drawn at the next whole step and then
// brought down by a linear filter: sharp, and even.
struct Layout {
    int left = 0, top = 0, width = 0, height = 0;
    int step = 1;
    bool filtered = false;
};
Layout FitPicture(int drawableWidth, int drawableHeight, int pictureHeight, bool fullscreen);
// Measures the window's drawable pixels and lays a picture of pictureHeight
// rows out in them; false when they cannot be had.
bool LayOut(SDL_Window* window, bool rendered, int pictureHeight, Layout& layout);

// sdl_x11.cpp: the size of the X window itself, which SDL only
// assumes after a fullscreen switch that no window manager carried out.
bool RealWindowSize(SDL_Window* window, int& width, int& height);
// The X connection's file descriptor, readable when events come; -1 on
// other video drivers.
int X11EventFd(SDL_Window* window);
// Events that Xlib has read already (as a reply was awaited) but SDL has
// not taken yet: they leave nothing to read on the descriptor.
bool X11EventsQueued(SDL_Window* window);
// sdl_filter.cpp: the filtered picture in software, for the window
// surface: layout as from FitPicture, colours in the surface's 32-bit
// format. Draws the screen lines that picture rows first..last reach and
// gives them back.
void DrawFiltered(const uint8_t* image, int height, const Layout& layout, const uint32_t* colours, int first,
                  int last, SDL_Surface* surface, int& firstLine, int& lastLine);

// sdl_renderer.cpp: every video driver but X11 presents through an SDL
// renderer, accelerated if it can be had, else in software.
bool OpenRenderer(SDL_Window* window);
void CloseRenderer();
// The drawable size in pixels (more than the window's on a scaled desktop).
bool RendererSize(int& width, int& height);
// Picture row y, in ARGB colours, for the next RenderPicture.
uint32_t* RendererRow(int y);
// Uploads rows first..last (none when last < first) and shows the picture.
void RenderPicture(int height, const Layout& layout, int first, int last);

// sdl_dialog.cpp: why the program stopped, for a player who has no terminal.
// After a stop by an error (exit code other than 0 and 255) when standard
// error is no terminal: the console's last line and the stop's cause in a message box, unless
// VUSK_NO_DIALOG=1.
void TellWhyStopped(int code);

// sdl_input.cpp
// Handles every waiting event. True when a key or a break came in by them.
bool HandleEvents();
// Sleeps until an event comes, a signal, or the time passes, handling
// events and showing the screen when due; an exact wait (Delay) shows it
// only where the present fits before its end. True on input.
bool WaitEvents(int64_t untilNs, bool exact);
// The waits sleep on the X connection itself (the X11 video driver).
bool WaitsOnX();

// sdl_clock.cpp
// Sleeps until the time; precise ends within microseconds of it, for Delay.
void SleepUntil(int64_t monotonicNs, bool precise);

// sdl_icon.cpp
// Gives the window the picture that the build made for it.
void SetWindowIcon(SDL_Window* window);

// sdl_audio.cpp
// Stops the timer tick and closes audio; no handler runs after it returns.
void CloseAudio();

}  // namespace sdl
