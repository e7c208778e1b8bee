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
//
// The bytes written to a file are held in a block of the host's and go to
// the file system a block at a time, and at the file's close: each write
// to it is a call out to the page's script, and a table is thousands of
// 128-byte writes. The in-memory file system takes every write whole, so
// what a program sees of its writes is the same; should one fail, the
// error is that of the write or the close that hands the block on. The
// page's pause comes due when a block goes, so its clock is read once a
// block too.

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"
#include "host/web/web_terminal.hpp"

namespace tabrix::host::web {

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
  bool IsUnbufferedDevice(Handle handle) override;
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override;
  void InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault& fault) override;
  void RestoreEventHandlers() override;
  const char* Variable(const char* name) override;
  std::size_t StackRoom() override;
  [[noreturn]] void EndProcess(std::uint8_t status) override;
  Terminal* ConsoleTerminal() override;

 private:
  WebTerminal terminal_;
  // Hands the held bytes to the file; an error number, or 0.
  std::uint16_t Flush();

  // The table's handle, from its creation.
  Handle created_{};
  // The bytes written to a file and not yet handed to it, and the file's
  // handle (no handle: none held).
  static constexpr std::size_t kHeldBytes = 16 * 1024;
  std::uint8_t held_[kHeldBytes] = {};
  std::size_t heldCount_ = 0;
  Handle heldFor_{};
  // The variables the program read, for the page at the end.
  struct VariableRead {
    const char* name = nullptr;
    const char* value = nullptr;
  };
  VariableRead read_[4];
};

}  // namespace tabrix::host::web
