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

// ---- The console's terminal ---------------------------------------------

// A character in the terminal's encoding: up to four bytes; length 0 when
// the encoding has no such character.
struct EncodedChar {
  std::uint8_t length = 0;
  std::uint8_t bytes[4] = {};
};

// How the terminal writes characters. utf8: as UTF-8, which the console
// makes itself; table: the bytes the terminal reported for each character.
enum class TextEncoding { utf8, table };

// What the console is talking to: a screen and keyboard (an interactive
// terminal in raw mode), or plain streams (standard input and output when
// there is no terminal at all).
enum class TerminalKind { screen, streams };

// The size in character cells; 0 where the terminal tells none.
struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
};

// The outcome of one wait for keys. At most one of the flags is set, and
// only when count is 0.
struct KeyRead {
  std::size_t count = 0;      // bytes of keys read
  bool timedOut = false;      // the wait's time ran out with nothing to read
  bool interruptKey = false;  // the interrupt key ended the wait
  bool ended = false;         // no key will ever come: the input ended or hung up
};

// Events the terminal saw since the last TakeEvents, one bit each.
constexpr unsigned kTerminalResized = 1;  // a new size can be read
constexpr unsigned kTerminalResumed = 2;  // the process was stopped and goes on

// The interrupt key's report, called from the terminal's signal context:
// must be async-signal-safe.
struct InterruptHandler {
  void* context = nullptr;
  void (*interruptKey)(void* context) = nullptr;
};

// The keyboard and the screen of the console. One per process; the console
// opens it at its start and closes it at the end of the process.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // Reaches the terminal (the controlling terminal even when the standard
  // handles are redirected) and puts it in raw mode, or falls back to the
  // standard handles as streams when there is none. Also makes the signals
  // that end or stop the process give the terminal back first.
  virtual TerminalKind Open() = 0;

  // From now on the interrupt key, and SIGINT from outside, only report
  // through handler and end a wait for keys; Close gives it back.
  virtual void TakeInterruptKey(const InterruptHandler& handler) = 0;

  // Gives back everything Open and TakeInterruptKey took, keys typed ahead
  // left in place; safe to call again and without Open.
  virtual void Close() = 0;

  virtual TerminalSize Size() = 0;

  // The kTerminal... bits of what happened since the last call.
  virtual unsigned TakeEvents() = 0;

  // Waits at most timeoutMs milliseconds (a negative one: without limit)
  // for keys, and reads at most capacity bytes of them.
  virtual KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) = 0;

  // Sends the bytes with one write, continued only when the terminal takes
  // only some of them; failures are ignored.
  virtual void Write(const std::uint8_t* data, std::size_t count) = 0;

  // Throws away the keys typed ahead and not yet read.
  virtual void DiscardTypeAhead() = 0;

  // A clock in milliseconds, for timing the waits; it may wrap.
  virtual std::uint32_t Milliseconds() = 0;

  // The terminal's encoding of characters. For table, out[i] is set to the
  // bytes of codePoints[i] (Unicode) for each of the count characters.
  virtual TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                                EncodedChar* out) = 0;
};

// ---- The host --------------------------------------------------------------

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

  // The console's terminal. A host without one returns null, and the
  // console then reads the standard input and writes the standard output
  // through this interface.
  virtual Terminal* ConsoleTerminal() { return nullptr; }
};

}  // namespace tabrix::host
