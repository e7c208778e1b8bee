#pragma once
// The host on Windows: Win32 files and standard handles, the console, the
// console control handler, the vectored exception handler, the stack's
// limits and the environment block.
//
// The console's terminal is in console.hpp: the console of the process
// whenever it has one, the standard streams when it has none. A blocking
// read (Read) is broken off by the interrupt (kInterruptedCall).
//
// Files: a name is converted from UTF-8 to UTF-16 and created with
// CreateFileW (CREATE_ALWAYS, normal attributes, others may read it
// meanwhile). A name that is not UTF-8 is refused with 3, as Windows refuses
// a name with a character it does not take (< > " | ? *). So is every name
// that reaches beyond the files (ReachesBeyondFiles): a table never goes
// over a disk, a volume or into a stream of another file. A reserved device
// name (ReservedDeviceName: NUL, CON, PRN, COM1, nul.txt, COM1 :, ...) is
// that device; one that is not there is refused with the number of
// Windows' code. What the name opened is looked at before a byte is
// written: anything but a file or a character device (a disk reached by a
// path of the Unix system under wine, a directory, a pipe) is closed again
// and refused with 5.
// Consoles and character devices take text statement by statement; a pipe
// (the standard output's) takes it in whole blocks, as a file does.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"
#include "host/windows/console.hpp"
#include "host/windows/file_names.hpp"

namespace tabrix::host::windows {

// Translates a GetLastError code into the system's error number: one table
// for every file operation. Codes below 19 are the same numbers; 19 to 31
// are the device errors 150 to 162 in order; a full disk is 101; the rest
// is the nearest failure, or 162 (general failure).
std::uint16_t Win32ErrorNumber(DWORD code);

class WindowsHost final : public Host {
 public:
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

  // Writes the bytes to the standard output's handle, the rest again after
  // a short count; false when it took fewer (closed, full, an error). Also
  // for the program's entry, before any host is made.
  static bool WriteAllToStandardOutput(const std::uint8_t* data, std::size_t count);

 private:
  WindowsTerminal terminal_{*this};
};

}  // namespace tabrix::host::windows
