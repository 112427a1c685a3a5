// The game's calls whose answers come from outside the PC: the keyboard,
// the clocks, the display, the DOS files and the console. Each one is
// counted, and runs its device (namespace device), unless a tap is set: the
// tap then takes the call in the device's place. A recorder runs the device
// and notes its answer; a player gives a noted answer instead. A run of the
// game is a function of these answers, call by call, so a tape of them is
// the whole match; nothing else of the PC knows of taps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/dos_file.hpp"
#include "platform/pc/run_error.hpp"

// Keyboard, clocks and display.
bool KeyPressed();
char ReadKey();
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void Delay(unsigned ms);
// How long the program has run, on a monotonic clock that no setting of the
// time of day moves.
int64_t RunningTimeNs();
void InitGraph(int driver, int mode, std::string_view path);

// DOS files; see dos_file.hpp for what each does.
void Reset(DosFile& file, CallSite site);
bool OpenForWriting(DosFile& file, CallSite site);
void Create(DosFile& file, CallSite site);
bool Eof(DosFile& file, CallSite site);
size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site);
void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site);
void Truncate(DosFile& file, CallSite site);
void CommitFile(DosFile& file, CallSite site);
void Close(DosFile& file, CallSite site);
// Reads exactly count bytes (one BlockReadSome); fewer is a read error.
void BlockRead(DosFile& file, void* buffer, size_t count, CallSite site);

// Writes code page 437 text to the console; "\n" is a line end. Standard
// output taking it is the counted call; a write that fails stops the
// program with runtime error 101 at the call site.
void WriteConsole(std::string_view text, CallSite site);
inline void WriteLine(std::string_view text, CallSite site) { WriteConsole(std::string(text) + "\n", site); }

// Not counted, but the tap sees it: every new page and round clears the
// screen, and the picture it clears is the one a replay compares.
void ClearDevice();

// A tap takes every call above in the device's place, with the same
// arguments and answer. Standard output (UTF-8) stands for the console.
struct Tap {
    bool (*keyPressed)();
    char (*readKey)();
    void (*getTime)(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
    void (*delay)(unsigned ms);
    int64_t (*runningTimeNs)();
    void (*initGraph)(int driver, int mode, std::string_view path);
    void (*reset)(DosFile& file, CallSite site);
    bool (*openForWriting)(DosFile& file, CallSite site);
    void (*create)(DosFile& file, CallSite site);
    bool (*eof)(DosFile& file, CallSite site);
    size_t (*blockReadSome)(DosFile& file, void* buffer, size_t count, CallSite site);
    void (*blockWrite)(DosFile& file, const void* buffer, size_t count, CallSite site);
    void (*truncate)(DosFile& file, CallSite site);
    void (*commitFile)(DosFile& file, CallSite site);
    void (*close)(DosFile& file, CallSite site);
    bool (*writeStdout)(std::string_view utf8);
    // The screen is about to be cleared (ClearDevice).
    void (*clearing)();
};
// From now on the calls go to the tap; nullptr gives them back to the devices.
void SetTap(const Tap* tap);
