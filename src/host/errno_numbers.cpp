#include "host/errno_numbers.hpp"

#include <cerrno>

namespace tabrix::host {

namespace {

struct ErrorMapping {
  int errnoValue;
  std::uint16_t number;
};

// Errors of the host that have no exact counterpart among the system's
// numbers map onto the nearest one: a name that cannot be found is "path not
// found" (3), a lack of handles is 4, every refusal is "access denied" (5), a
// read-only file system is the write-protected disk (150), a missing device
// "drive not ready" (152), a closed pipe the device write fault (160), and
// the rest "general failure" (162).
constexpr ErrorMapping kErrorMap[] = {
    {ENOENT, 3},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},    {EINVAL, 3},   {EMFILE, 4},
    {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},        {EISDIR, 5},   {ETXTBSY, 5},  {EBUSY, 5},
    {EEXIST, 5},  {EBADF, 6},   {ENOMEM, 8},       {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
    {EROFS, 150}, {ENXIO, 152}, {ENODEV, 152},     {ESTALE, 152}, {EPIPE, 160},  {EIO, 162},
};
constexpr std::uint16_t kGeneralFailure = 162;

}  // namespace

std::uint16_t ErrorNumberFor(int errnoValue) {
  for (const auto& m : kErrorMap) {
    if (m.errnoValue == errnoValue) return m.number;
  }
  return kGeneralFailure;
}

}  // namespace tabrix::host
