// Preloaded into the real program (tabrix-pty-drive --preload), counts its
// heap allocations (tests/allocation_count.hpp): those of start-up, before
// the first line of the dialogue goes out, and those after it. At the end
// of the process (_exit, the only way the program ends) it appends
// "startup=N after=M" to the file named by TABRIX_ALLOC_REPORT. Nothing
// here allocates.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "allocation_count.hpp"

namespace {

bool gStarted = false;
long gStartup = 0;  // the count when the first line of the dialogue went out

long Call(long number, long a, long b, long c) { return ::syscall(number, a, b, c); }

// The decimal digits of v at out; returns their number.
std::size_t Decimal(long v, char* out) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

void Report() {
  const char* path = std::getenv("TABRIX_ALLOC_REPORT");
  if (path == nullptr) return;
  char line[96];
  std::size_t n = 0;
  std::memcpy(line + n, "startup=", 8);
  n += 8;
  const long all = tabrix::allocation::Count();
  const long startup = gStarted ? gStartup : all;
  n += Decimal(startup, line + n);
  std::memcpy(line + n, " after=", 7);
  n += 7;
  n += Decimal(all - startup, line + n);
  line[n++] = '\n';
  long fd =
      Call(SYS_open, reinterpret_cast<long>(path), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  Call(SYS_write, fd, reinterpret_cast<long>(line), static_cast<long>(n));
  Call(SYS_close, fd, 0, 0);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, std::size_t count) {
  if (!gStarted && count >= 5 && memmem(data, count, "Elija", 5) != nullptr) {
    gStartup = tabrix::allocation::Count();
    gStarted = true;
  }
  return Call(SYS_write, fd, reinterpret_cast<long>(data), static_cast<long>(count));
}

void _exit(int status) {
  Report();
  for (;;) Call(SYS_exit_group, status, 0, 0);
}

}  // extern "C"
