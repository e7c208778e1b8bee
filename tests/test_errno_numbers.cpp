// The one table from a C library's errno values to the system's numbers,
// shared by the POSIX host and the page's.

#include "host/errno_numbers.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace tabrix::host {
namespace {

TEST(ErrorNumberFor, OneTableForTheHostsErrors) {
  struct Case {
    int errnoValue;
    std::uint16_t number;
  } cases[] = {
      {ENOENT, 3},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},        {EMFILE, 4},
      {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},        {EISDIR, 5},       {ETXTBSY, 5},
      {EROFS, 150},  {ENXIO, 152}, {ENODEV, 152},     {EIO, 162},        {ENOSPC, 101},
      {EDQUOT, 101}, {EFBIG, 101}, {EPIPE, 160},      {ECONNRESET, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberFor(c.errnoValue), c.number) << c.errnoValue;
}

}  // namespace
}  // namespace tabrix::host
