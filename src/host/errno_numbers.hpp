#pragma once
// The system's error numbers for the errno values of a C library, for the
// hosts whose system speaks errno (POSIX systems, the page's in-memory file
// system): one table for every file operation.

#include <cstdint>

namespace tabrix::host {

// ENOSPC, EDQUOT and EFBIG give 101: the file cannot take more. A value
// the table does not hold is 162, general failure.
std::uint16_t ErrorNumberFor(int errnoValue);

}  // namespace tabrix::host
