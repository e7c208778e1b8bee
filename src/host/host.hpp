#pragma once
// The one seam between the system and the platform it runs on.
//
// Everything the run-time services ask of the operating system goes through
// a Host: files, the standard handles, the events taken over for the life of
// the process, and the end of the process. The program runs on PosixHost;
// tests give their own Host that records the calls and fails the one they
// choose. Error numbers are already those of the system (3 path not found,
// 4 no free handle, 5 access denied, 150 + n device errors, ...): the host
// implementation owns the translation from its own error codes.

#include <cstddef>
#include <cstdint>

namespace tabrix::host {

// A file handle of the system: 0 standard input, 1 standard output,
// 2 standard error; others are returned by Create and OpenForReading.
using Handle = std::uint16_t;
constexpr Handle kStandardInput = 0;
constexpr Handle kStandardOutput = 1;
constexpr Handle kStandardError = 2;

// What start-up takes over from the operating system. The host calls these
// from its signal context; they must be async-signal-safe.
struct EventHandlers {
  void* context = nullptr;
  // A processor division fault: integer division by zero or overflow, at
  // place bytes from the start of the program's image.
  void (*divisionFault)(void* context, std::uintptr_t place) = nullptr;
  // The operating system's interrupt key, before the console owns it.
  void (*interruptKey)(void* context) = nullptr;
};

class Host {
 public:
  virtual ~Host() = default;

  // Creates the named file as a normal file, or truncates it if it exists,
  // open for writing. Returns 0 and sets handle, or an error number.
  virtual std::uint16_t Create(const char* name, Handle& handle) = 0;

  // Opens an existing file for reading only.
  virtual std::uint16_t OpenForReading(const char* name, Handle& handle) = 0;

  // Hands count bytes to the operating system. An interrupted call is
  // retried and a cut-short transfer is continued, so written is less than
  // count only when the file cannot take more (no room left on the disk, a
  // file size limit); that alone is not an error. Returns 0 or an error
  // number; written says how many bytes were accepted either way.
  virtual std::uint16_t Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                              std::uint16_t& written) = 0;

  // Reads at most count bytes; got is 0 at the end of the file.
  virtual std::uint16_t Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                             std::uint16_t& got) = 0;

  virtual std::uint16_t Close(Handle handle) = 0;

  // True for a character device, and for a pipe or socket, which take
  // text the same way: as it comes, statement by statement.
  virtual bool IsCharacterDevice(Handle handle) = 0;

  // Writes straight to the process's standard output, past every channel;
  // failures are ignored. Used for the error line only.
  virtual void WriteStandardOutput(const std::uint8_t* data, std::size_t count) = 0;

  // Takes over the division fault and the interrupt key (and makes a closed
  // pipe or a file size limit an error number rather than a signal), until
  // GiveBackEvents restores what was there before.
  virtual void TakeOverEvents(const EventHandlers& handlers) = 0;
  virtual void GiveBackEvents() = 0;

  // The process environment, "NAME=value" strings in their order, ended by
  // a null pointer.
  virtual const char* const* Environment() = 0;

  // Bytes of stack left below the caller's frame.
  virtual std::size_t StackRoom() = 0;

  // Ends the process with the status; never returns.
  [[noreturn]] virtual void EndProcess(std::uint8_t status) = 0;
};

}  // namespace tabrix::host
