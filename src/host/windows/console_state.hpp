#pragma once
// The state of the one console of the process, and the calls its parts
// (console.cpp: the console itself; console_keys.cpp: the keys;
// console_screen.cpp: the text on the screen; wake.cpp: the wake and the
// stream's wait) make into each other. Internal to the console.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/host.hpp"
#include "host/stream_terminal.hpp"
#include "host/windows/key_records.hpp"
#include "host/windows/utf16.hpp"

namespace tabrix::host::windows {

// UTF-16 units for one WriteConsoleW.
constexpr std::size_t kWideBatch = 1024;

// Everything the console's calls share, and the control handler reaches
// (the fields it reads are atomic).
struct ConsoleState {
  bool open = false;
  bool screen = false;
  // CONIN$ and CONOUT$, opened once and kept for the process: the modes
  // are given back through them, from any thread, until the end.
  HANDLE consoleIn = INVALID_HANDLE_VALUE;
  HANDLE consoleOut = INVALID_HANDLE_VALUE;
  // The modes found at Open, and whether ours are in force.
  std::atomic<HANDLE> modeIn{nullptr};
  std::atomic<HANDLE> modeOut{nullptr};
  std::atomic<DWORD> savedIn{0};
  std::atomic<DWORD> savedOut{0};
  std::atomic<bool> modesTaken{false};
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
  KeyState keys;  // held keys, the wait after Esc, a new size
  Utf8Stream text;
  bool afterCr = false;  // the last unit written was CR
  wchar_t wide[kWideBatch] = {};
};

extern ConsoleState console;

// The wake: an event that resets itself when a wait sees it. Made once, by
// the first terminal.
void MakeWake();
HANDLE Wake();

// The standard input's wait where there is no console, for the streams
// terminal: a pipe in short steps with the wake; a character device has
// nothing to wait for; a file's bytes are there at once.
StreamWait::Ready AwaitStandardInput(void* context, int timeoutMs);

// Waits at most timeoutMs (negative: without limit) for the console's key
// events, and turns them into key bytes.
KeyRead ReadConsoleKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs);

// Shows UTF-8 text on the console's screen.
void WriteScreen(const std::uint8_t* data, std::size_t count);

}  // namespace tabrix::host::windows
