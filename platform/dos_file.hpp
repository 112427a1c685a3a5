// DOS files of one-byte records, as the run time opens them. Every failure
// stops the program with its runtime error at the given call site.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/stop.hpp"

struct DosFile {
    std::string name;
    int fd = -1;
    // A file that is only a step towards another: erased when an
    // operation on it fails, so that no half-written file stays behind.
    bool temporary = false;
};

inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrReadError = 100;
inline constexpr int kErrWriteError = 101;
inline constexpr int kErrOutOfMemory = 203;

void Assign(DosFile& file, std::string name);
// Opens an existing file for reading and writing.
void Reset(DosFile& file, CallSite site);
// Creates the file, or cuts an existing one to length 0.
void Rewrite(DosFile& file, CallSite site);
bool Eof(DosFile& file, CallSite site);
// Reads exactly count bytes; fewer is a read error.
void BlockRead(DosFile& file, void* buffer, size_t count, CallSite site);
// Reads up to count bytes and returns how many came.
size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site);
// Writes exactly count bytes; fewer is a write error.
void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site);
// Makes what was written durable.
void Flush(DosFile& file, CallSite site);
void Close(DosFile& file, CallSite site);
// Renames a closed file over another one, in one step.
void Rename(DosFile& file, const std::string& to, CallSite site);
void Erase(const std::string& name);
// The DOS error number for a failed open of the C library (errno).
int DosErrorFromErrno(int error);
