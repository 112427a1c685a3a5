// The host's own file system, beside the PC's DOS files: where the program
// itself lies, and making and filling a directory for it to run in.
// Failures come back as the system's reason, "" meaning success.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

// The directory of the running program file; "" when the system does not say.
std::string ProgramDirectory();
// A regular file (or a link to one) is there.
bool FileExists(const std::string& path);
// The two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b);
// Makes the directory and any missing parents, private to the user.
std::string MakeDirectories(const std::string& path);
// Copies a file. With replace, the old file stays whole until the new one is
// complete; without, a file already at `to` stays as it is. A copy that
// fails leaves nothing behind.
std::string CopyFileWhole(const std::string& from, const std::string& to, bool replace);
std::string ChangeDirectory(const std::string& path);
// Reads up to count bytes of an open file without ever waiting: what a pipe
// or a socket does not have now counts as the end. How many came, or -1 on
// an error (errno says which).
ssize_t ReadNow(int fd, void* buffer, size_t count);
