// DOS files of one-byte records, as the run time opens them. Every failure
// stops the program with its runtime error at the given call site.
// No open or read ever waits: a file with nothing to give now (a pipe that
// nobody writes, a terminal) has come to its end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/run_error.hpp"

struct DosFile {
    std::string name;
    int fd = -1;
};

void Assign(DosFile& file, std::string name);

// The game's file calls (calls.hpp) when no tap takes them.
namespace device {
// Opens an existing file for reading and writing.
void Reset(DosFile& file, CallSite site);
// Opens an existing file for writing at its start, its bytes left as they
// are. False when there is no such file.
bool OpenForWriting(DosFile& file, CallSite site);
// Makes a new, empty file. A name that is taken, even by a link to nothing,
// is refused: nothing is ever made elsewhere through a link.
void Create(DosFile& file, CallSite site);
bool Eof(DosFile& file, CallSite site);
// Reads up to count bytes and returns how many came.
size_t BlockReadSome(DosFile& file, void* buffer, size_t count, CallSite site);
// Writes exactly count bytes; fewer is a write error.
void BlockWrite(DosFile& file, const void* buffer, size_t count, CallSite site);
// Cuts the file at the current position; a device has no length to cut.
void Truncate(DosFile& file, CallSite site);
// Makes what was written durable.
void CommitFile(DosFile& file, CallSite site);
void Close(DosFile& file, CallSite site);
// Why a read came short, for the stop's cause: "FILE: ...".
std::string ShortReadCause(const DosFile& file);
// Closes the file and stops the program with the runtime error: nothing
// stays open behind a failed file.
[[noreturn]] void FailFile(DosFile& file, int code, CallSite site);
}  // namespace device
// The DOS error number for a failed open of the C library (errno).
int DosErrorFromErrno(int error);
