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
    // Made by Create and not yet given its name (Close does); `temporary` is
    // its hidden name where the file system cannot keep a file unnamed.
    bool unseen = false;
    std::string temporary;
};

void Assign(DosFile& file, std::string name);

// The game's file calls (calls.hpp) when no tap takes them.
namespace device {
// Opens an existing file for reading and writing.
void Reset(DosFile& file, CallSite site);
// Opens an existing file for writing at its start, its bytes left as they
// are. False when there is no such file.
bool OpenForWriting(DosFile& file, CallSite site);
// Makes a new, empty file that appears under its name only at Close, whole:
// a program that ends before then leaves no file (at most a hidden
// ".NAME.xxx" where the file system has no unnamed files). A name taken by
// anything but a regular file, a link to nothing included, is refused:
// nothing is ever made elsewhere through a link. A file given the name
// meanwhile (another program's save) is replaced at Close: the later wins.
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
// A created file is made durable and given its name here.
void Close(DosFile& file, CallSite site);
// Why a read came short, for the stop's cause: "FILE: ...".
std::string ShortReadCause(const DosFile& file);
// Closes the file and stops the program with the runtime error: nothing
// stays open behind a failed file.
[[noreturn]] void FailFile(DosFile& file, int code, CallSite site);
}  // namespace device
// The DOS error number for a failed open of the C library (errno).
int DosErrorFromErrno(int error);
