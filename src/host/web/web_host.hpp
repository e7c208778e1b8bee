#pragma once
// The host in a web page: the program compiled to WebAssembly, its terminal
// an xterm.js terminal of the page, its files in the in-memory file system.
//
// The page's main thread must never block, so the program is suspended and
// resumed around each wait (Asyncify): a wait for keys, the wait for the
// cursor report, and a short pause now and then while it writes to the
// terminal, in which the page draws and takes the keys typed meanwhile. The
// JavaScript side of this host, web_host.js, holds the keys and wakes the
// waits. A worker blocked on a SharedArrayBuffer would do as well, but it
// needs the page to be cross-origin isolated, by headers that a plain
// static server does not send; suspended, the program runs on the page's
// own thread, served from any static server, and the page reads the file
// straight from the program's file system.
//
// The interrupt key (Ctrl-C) is a key event of the page. The page can only
// see it while the program waits, so it wakes the wait and is reported to
// the program when that wait returns; the host raises the interrupt flag
// there, on the program's own thread, which is where the run-time looks at
// it next.
//
// There is neither the floating-point unit nor a division fault that can be
// caught: WebAssembly traps end the instance.
//
// Files live in the instance's in-memory file system, whose folder is /
// (with tmp/, home/ and dev/ in it). It takes every UTF-8 name; a slash in a name
// separates folders as on POSIX systems, so a name in a folder that does not
// exist is refused with 3, and the name of a folder with 5. Of its devices,
// /dev/null takes the table and keeps nothing, /dev/tty (and /dev/stdout,
// /dev/stderr, /dev/stdin, which lead to it) is the page's terminal, and
// every other one is refused with 5. The page is told of the table when it
// is created and when it is closed, and offers a file closed whatever ended
// the program, under the last part of its name; the browser replaces the
// characters its own file system refuses (< > : * ? " and the like become
// _).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/cursor_report.hpp"
#include "host/host.hpp"

namespace tabrix::host {

// The terminal of the page: as many columns and rows as the page has room
// for, at most 80 by 25, UTF-8, answering the cursor position report itself; a new
// size is a resize event, as a terminal's window gives. It is always there: Open finds it in the
// page whatever else happens, and the standard output and error are it too
// (the standard input is empty: the keys reach the program through this
// terminal only).
class WebTerminal final : public Terminal {
 public:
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

  // The interrupt flag the host raises when the page reports the interrupt
  // key; null while the key is not taken over.
  void TakeInterrupt(InterruptFlag* interrupt) { interrupt_ = interrupt; }

  // Shows bytes that were not made by the console (the standard output),
  // with the same pauses for the page as the console's.
  void Show(const std::uint8_t* data, std::size_t count);

  // Lets the page draw and take keys when the program has run for a while
  // without waiting: at every write, to the terminal or to a file.
  void PauseWhenDue();

 private:
  void Interrupted();
  static std::ptrdiff_t ReadForReply(void* context, std::uint8_t* data, std::size_t capacity,
                                     int timeoutMs);

  CursorReply reply_;
  std::uint32_t lastPause_ = 0;
  InterruptFlag* interrupt_ = nullptr;
};

class WebHost final : public Host {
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
  WebTerminal terminal_;
  // The table's handle, from its creation.
  Handle created_{};
  // The variables the program read, for the page at the end.
  struct VariableRead {
    const char* name = nullptr;
    const char* value = nullptr;
  };
  VariableRead read_[4];
};

}  // namespace tabrix::host
