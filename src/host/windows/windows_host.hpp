#pragma once
// The host on Windows: Win32 files and standard handles, the console, the
// console control handler, the vectored exception handler, the stack's
// limits and the environment block.
//
// The console, for as long as the program runs, whenever the process has
// one (CONIN$ and CONOUT$ open), whatever the standard handles are: the
// dialogue is on the keyboard and the screen even when the standard input
// or output is redirected, and only the table for an empty name and the
// error line go to the standard output.
// - input mode: no line input, no echo, no processed input (Ctrl-C is a
//   key), with window events, so a new buffer size is seen; output mode:
//   processed output (BEL, BS, CR, LF act) without the wrap at the end of
//   a row, which the screen model makes itself with CR LF. Both modes are
//   given back at the end, when the window is closed (CTRL_CLOSE_EVENT),
//   and before an unhandled exception ends the process.
// - keys are the key-down events of ReadConsoleInputW, handed on as the
//   bytes a terminal would send for them in UTF-8: Backspace 8, Enter 13,
//   Esc 27, Ctrl with a letter 1 to 26, a character as itself (the run-time
//   keeps those of code page 437); cursor and function keys, and Alt with
//   a key, send nothing. A character typed on the numeric keypad with Alt
//   held comes when Alt is let go, and counts. Esc ends the keys of a read,
//   and the run-time's short wait after it finds nothing: no sequence ever
//   follows an ESC from this console.
// - Ctrl-C (the key with character 3, or CTRL_C_EVENT) and Ctrl-Break
//   (CTRL_BREAK_EVENT) raise the interrupt flag and end the wait for keys.
// - the text goes out as UTF-16 through WriteConsoleW.
//
// A process without a console (started detached, or by a program that
// gave it only pipes and files) has the standard streams instead: keys are
// the bytes of the standard input, CR or LF ends a line, and the dialogue
// is written to the standard error as UTF-8, the screen's stand-in, so
// that the standard output still carries only the table and the error
// line.
//
// Files: a name is converted from UTF-8 to UTF-16 and created with
// CreateFileW (CREATE_ALWAYS, normal attributes, others may read it
// meanwhile). A name that is not UTF-8 is refused with 3, as Windows refuses
// a name with a character it does not take (< > " | ? *). So is every name
// that reaches beyond the files (ReachesBeyondFiles): a table never goes
// over a disk, a volume or into a stream of another file. A reserved device
// name (NUL, CON, PRN, COM1, ...) is that device; one that is not there is
// refused with the number of Windows' code.
// Consoles, pipes and character devices take text statement by statement.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"

namespace tabrix::host::windows {

// Translates a GetLastError code into the system's error number: one table
// for every file operation. Codes below 19 are the same numbers; 19 to 31
// are the device errors 150 to 162 in order; a full disk is 101; the rest
// is the nearest failure, or 162 (general failure).
std::uint16_t ErrorNumberFor(DWORD code);

// Whether the name (UTF-8) leads past the files of the file system: into
// the namespaces of devices (\\.\..., \\?\..., \\?\GLOBALROOT\..., \??\...,
// with either slash), where disks and volumes are opened by number, or to a
// colon anywhere but right after a leading drive letter, which names an
// alternate stream of a file (a.inc:stream). A reserved device name with a
// colon after it (PRN:, COM1:) is that device, as in DOS.
bool ReachesBeyondFiles(const char* name);

// The bytes a terminal would send for the key event, in UTF-8, into out;
// returns their count, 0 for a key that sends nothing. repeat is how many
// times the event says the key came.
std::size_t KeyBytes(const KEY_EVENT_RECORD& key, std::uint8_t (&out)[4]);

// The console's terminal. All instances share the one console of the
// process.
class WindowsTerminal final : public Terminal {
 public:
  WindowsTerminal();

  TerminalKind Open() override;
  void Close() override;
  TerminalSize Size() override;
  std::optional<ScreenCell> CursorPosition() override;
  unsigned TakeEvents() override;
  KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override;
  void Write(const std::uint8_t* data, std::size_t count) override;
  void DiscardTypeAhead() override;
  std::uint32_t Milliseconds() override;
  TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                        EncodedChar* out) override;
};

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
  bool TakesTextPerStatement(Handle handle) override;
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override;
  void TakeOverEvents(InterruptFlag& interrupt, const DivisionFault& fault) override;
  void GiveBackEvents() override;
  const char* Variable(const char* name) override;
  std::size_t StackRoom() override;
  [[noreturn]] void EndProcess(std::uint8_t status) override;
  Terminal* ConsoleTerminal() override;

 private:
  static std::uint16_t WriteAll(Handle handle, const std::uint8_t* data, std::uint16_t count,
                                std::uint16_t& written);

  WindowsTerminal terminal_;
};

}  // namespace tabrix::host::windows
