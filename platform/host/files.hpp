// The host's own file system, beside the PC's DOS files: where the program
// itself lies, and making and filling a directory for it to run in.
// Failures come back as the system's reason, "" meaning success.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The directory of the running program file; "" when the system does not say.
std::string ProgramDirectory();
// A regular file (or a link to one) is there.
bool FileExists(const std::string& path);
// The copy is itself a regular file (not a link, a FIFO or a device) holding
// the source's bytes. Neither open waits, and no more is read of the copy
// than the source's length and one byte.
bool SameCopy(const std::string& source, const std::string& copy);
// A regular file's bytes, at most limit of them, or false with errno set.
// The open never waits on a FIFO; follow says whether a link is followed.
bool ReadRegular(const std::string& path, bool follow, size_t limit, std::vector<char>& bytes);
// Makes the directory and any missing parents, private to the user.
std::string MakeDirectories(const std::string& path);
// Copies a regular file. The copy appears whole or not at all, under its
// name: with replace, over whatever has the name (the old file, a FIFO, a
// link itself, never written through); without, a name already taken stays
// as it is. Any number of copies may run at once.
std::string CopyFileWhole(const std::string& from, const std::string& to, bool replace);
// A new file, mode & ~umask, that no name shows yet, in the directory of
// path: unnamed (O_TMPFILE) where the file system allows, else under a
// hidden name of its own beside path, given back in `temporary`. -1 with
// errno on failure.
int CreateUnseen(const std::string& path, mode_t mode, std::string& temporary);
// Gives an unseen file the name path, as CopyFileWhole's replace says; the
// temporary name is gone afterwards. "" or the reason.
std::string PutInPlace(int fd, std::string& temporary, const std::string& path, bool replace);
// Forgets an unseen file that will not be named (the descriptor stays open).
void DropUnseen(std::string& temporary);
std::string ChangeDirectory(const std::string& path);
// Reads up to count bytes of an open file without ever waiting: what a pipe
// or a socket does not have now counts as the end. How many came, or -1 on
// an error (errno says which).
ssize_t ReadNow(int fd, void* buffer, size_t count);
