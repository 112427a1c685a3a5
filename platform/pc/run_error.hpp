// The run time's errors: the number each stop reports, and where it came
// from.
#pragma once
#include <cstdint>

// Names a failing call in a runtime-error report as SSSS:OOOO.
struct CallSite {
    uint16_t segment;
    uint16_t offset;
};

// DOS's codes for a failed call, then the run time's own.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrReadError = 100;
inline constexpr int kErrWriteError = 101;
inline constexpr int kErrOutOfMemory = 203;
