/*
 * Loops over a host's single write, advancing through the buffer by what each step took.
 */
#include "host/write_all.hpp"

namespace tabrix::host {

std::uint16_t WriteAll(const SingleWrite& once, const std::uint8_t* data, std::size_t count,
                       std::size_t& written) {
  written = 0;
  bool first = true;
  while (first || written < count) {
    first = false;
    WriteStep step = once.write(once.context, data + written, count - written);
    // The failing step's taken is not added, so written counts earlier steps only.
    if (step.error != 0) return step.error;
    if (!step.again && step.taken == 0) return 0;
    written += step.taken;
    // Not asked once all is taken: a finished write returns 0 even if the key came.
    if (written < count && once.interrupted != nullptr && once.interrupted(once.context)) {
      return kInterruptedCall;
    }
  }
  return 0;
}

}  // namespace tabrix::host
