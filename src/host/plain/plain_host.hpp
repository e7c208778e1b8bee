#pragma once
// The host of the ISO C standard library alone: the files are stdio's
// FILEs, the standard streams are stdin, stdout and stderr, the
// environment is getenv, the end is _Exit. Nothing else of the system is
// called, so the host builds wherever a C++ compiler does, and it shows
// what a host must give and what it may leave to its system.
//
// What stdio cannot tell, and what the host does instead:
// - No terminal. The answers are read from the standard input and the
//   dialogue is written to the standard error (the StreamTerminal the
//   run-time makes when ConsoleTerminal() is null). On an interactive
//   terminal the terminal echoes the answers as typed, and the dialogue
//   echoes them once more.
// - No reasons. A call that fails says only that it failed (ISO C sets no
//   errno for files): every error is 162, general failure, a folder that
//   does not exist as much as a full disk or a closed output.
// - No kinds of files. A name is opened as the system opens it, a disk
//   included; the standard streams take text per statement, the files
//   created in blocks.
// - No events. The interrupt key, a write to a pipe whose reader went
//   away and a write past a file size limit are left to the system, which
//   ends the process its own way (on POSIX by the signal), not with 255,
//   160 or 101; a division fault ends it the same way. No stack figure:
//   the stack checks always pass.
// - No guard for a closed standard stream. A standard stream that was
//   closed when the process started stays a FILE whose writes fail, but
//   where the system hands the next file opened the closed stream's
//   number (POSIX), the table file takes it, and the error line written
//   to the standard output goes into the table.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/host.hpp"

namespace tabrix::host::plain {

// The number of every error, the system's general failure.
constexpr std::uint16_t kErrorWithoutReason = 162;

class PlainHost final : public Host {
 public:
  // Makes the standard output and error unbuffered, so that every Write
  // reaches the system at once (the run-time buffers for itself), and
  // gives the standard input a buffer of the host's own.
  PlainHost();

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

 private:
  // The handles are indexes into files_: the three standard streams, then
  // the one file the program creates.
  static constexpr std::size_t kCreated = 3;
  std::FILE* files_[kCreated + 1] = {};
  char inputBuffer_[BUFSIZ] = {};
};

}  // namespace tabrix::host::plain
