#pragma once
// The console's terminal on Windows, and what the console shares with the
// rest of the host: the interrupt flag that the control handler and the
// Ctrl-C key raise, the wake that ends a wait for keys, and the blocking
// read of a stream that the wake breaks off.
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
// gave it only pipes and files) has the streams terminal of the seam
// (host/stream_terminal.hpp) over the host's standard handles: keys are
// the bytes of the standard input, and the dialogue is written to the
// standard error as UTF-8, the screen's stand-in, so that the standard
// output still carries only the table and the error line. Its wait is a
// pipe's, in short steps with the wake; a character device cannot be
// waited for with a limit, and a file has its bytes at once.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/host.hpp"
#include "host/stream_terminal.hpp"

namespace tabrix::host::windows {

// Set by InstallEventHandlers, cleared by RestoreEventHandlers; null in between.
extern std::atomic<InterruptFlag*> gInterrupt;

// Ends a wait for keys that is under way, or the next one, and breaks off
// a blocking read between BeginBreakableRead and EndBreakableRead.
// Callable from any thread.
void WakeKeyWait();

// A blocking read of the program's thread that WakeKeyWait may break off.
// The wake is an event that resets itself when a wait sees it, so a read
// looks at it once: here, after the read is marked as under way and before
// it begins, while WakeKeyWait sets it before it looks at the mark. Either
// this look sees the wake (true, the wake taken: the read is not to be
// made), or WakeKeyWait sees the read and cancels it until it ends.
bool BeginBreakableRead();
// Ends the mark. aborted: the read failed with ERROR_OPERATION_ABORTED,
// which only WakeKeyWait causes once the wake is set: that wake is taken
// here, so that it does not end the next read too.
void EndBreakableRead(bool aborted);

// A write that may wait for someone else (a pipe whose reader stops
// reading, a device), which the interrupt must end as it ends a read. A
// blocking WriteFile cannot be broken off everywhere (under wine, a Unix
// pipe's write waits in the Unix system), so the write is made by a thread
// of its own while the program's thread waits for it or for the wake; at
// the wake the write is left to itself (cancelled where the system can)
// and the call is the interrupt's: the process then ends. The console's
// Ctrl-C is the system's for as long as the write lasts (processed input),
// since no key is read meanwhile. Before StartBreakableWrites, and for a
// file on a disk, the write is made at once.
enum class WriteEnd { done, failed, interrupted };
// Starts the writing thread, once for the process.
void StartBreakableWrites();
// Writes count bytes with one WriteFile; written and error (for failed) as
// WriteFile gives them.
WriteEnd BreakableWrite(HANDLE handle, const std::uint8_t* data, DWORD count, DWORD& written,
                        DWORD& error);

// The conversions of key_records.hpp over the console's own records: the
// key event's bytes, and what one input record does to a read under way,
// with the console's held keys and the interrupt flag of InstallEventHandlers.
std::size_t KeyBytes(const KEY_EVENT_RECORD& key, std::uint8_t (&out)[4]);
bool TakeInputRecord(const INPUT_RECORD& record, KeyRead& r, std::uint8_t* data,
                     std::size_t capacity);

// Gives the console its modes back, from the console's own state only.
// Callable from any thread, and again.
void RestoreConsoleModes();

// The console's terminal. All instances share the one console of the
// process and its wake.
class WindowsTerminal final : public Terminal {
 public:
  // The host whose standard handles serve where there is no console.
  explicit WindowsTerminal(Host& host);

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

 private:
  // The wait of the standard input when there is no console.
  StreamTerminal streams_;
};

}  // namespace tabrix::host::windows
