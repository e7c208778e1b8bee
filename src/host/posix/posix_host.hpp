#pragma once
// The host on Linux and other POSIX systems.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "host/errno_numbers.hpp"
#include "host/host.hpp"
#include "host/posix/terminal.hpp"

struct stat;

namespace tabrix::host::posix {

// The operating-system calls that PosixHost makes for files, one pointer
// each, so that a test can put a fault at any single call.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  ssize_t (*read)(int fd, void* data, std::size_t count);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* info);
  int (*fcntl)(int fd, int command, int argument);
};

// The real calls of the C library.
const SystemCalls& RealSystemCalls();

// A descriptor of the program's own that came out at a standard number
// (0, 1 or 2, one the host could not hold) moved above them, so that it is
// never read or written as a standard stream; fd as it is otherwise, -1
// when it cannot be moved (it is closed then).
int AboveStandardDescriptors(int fd);

// A descriptor as the seam's handle, and back.
constexpr Handle HandleOf(int fd) { return static_cast<Handle>(static_cast<unsigned>(fd)); }
constexpr int DescriptorOf(Handle h) { return static_cast<int>(static_cast<std::uintptr_t>(h)); }

// The host takes the locale's encoding as it is made (locale_codeset.hpp):
// file names reach the file system in it, the one the terminal shows them in,
// with or without a terminal: as they are under UTF-8, converted otherwise, a
// character that encoding lacks becoming '?'. A name that opens a block
// device (a disk, a partition, a loop device) is closed again at once and
// refused with 5, access denied, before anything is written; character
// devices and FIFOs are taken. An open, write or read that waits (a FIFO
// without a reader, a reader that stopped reading) and is cut short by the
// interrupt key (SIGINT with the flag raised) returns kInterruptedCall.
// A standard descriptor closed when the process starts is held as the host
// is made: by the null device, opened for reading, when /dev/null opens
// that device itself, otherwise by the read end of a pipe with no writer.
// Either way a closed input is at its end, and a write to a closed output
// fails (6) as it would on the closed one.
class PosixHost final : public Host {
 public:
  explicit PosixHost(const SystemCalls& calls = RealSystemCalls());

  Capabilities Has() override;
  Handle Standard(Stream stream) override;
  std::uint16_t Create(const char* name, Handle& handle) override;
  std::uint16_t Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override;
  std::uint16_t Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override;
  std::uint16_t Close(Handle handle) override;
  bool IsUnbufferedDevice(Handle handle) override;
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override;
  void InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault& fault) override;
  void RestoreEventHandlers() override;
  const char* Variable(const char* name) override;
  std::size_t StackRoom() override;
  [[noreturn]] void EndProcess(std::uint8_t status) override;
  Terminal* ConsoleTerminal() override;

  // Writes the bytes to the standard output, the rest again after a short
  // count; false when it took fewer (closed, full, an error). Also for the
  // program's entry, before any host is made.
  static bool WriteAllToStandardOutput(const std::uint8_t* data, std::size_t count);

 private:
  const SystemCalls& calls_;
  std::uintptr_t stackBottom_ = 0;  // 0 when the stack has no limit
  PosixTerminal terminal_{*this};
};

}  // namespace tabrix::host::posix
