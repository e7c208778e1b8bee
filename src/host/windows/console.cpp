// The console itself: found through CONIN$ and CONOUT$, its modes taken
// and given back, its size and cursor; without one, the streams.

#include "host/windows/console.hpp"

#include "host/windows/console_state.hpp"

namespace tabrix::host::windows {

ConsoleState console;

namespace {

bool IsConsole(HANDLE h, DWORD& mode) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

HANDLE OpenConsoleHandle(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// The console of the process, whatever the standard handles are: its input
// and its active screen buffer, with their modes. False without a console.
bool FindConsole(DWORD& inMode, DWORD& outMode) {
  if (console.consoleIn == INVALID_HANDLE_VALUE) {
    console.consoleIn = OpenConsoleHandle(L"CONIN$");
  }
  if (console.consoleOut == INVALID_HANDLE_VALUE) {
    console.consoleOut = OpenConsoleHandle(L"CONOUT$");
  }
  return IsConsole(console.consoleIn, inMode) && IsConsole(console.consoleOut, outMode);
}

DWORD RawInputMode(DWORD mode) {
  mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                              ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT);
  return mode | ENABLE_WINDOW_INPUT;
}

// BEL, BS, CR and LF act; the wrap at the end of a row is the screen
// model's own, so the console's is off: a character in the last column
// leaves the cursor there, and the model's CR LF makes one line break.
DWORD RawOutputMode(DWORD mode) {
  mode &= ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return mode | ENABLE_PROCESSED_OUTPUT;
}

// An exception nobody handles ends the process: the console gets its modes
// back first.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  RestoreConsoleModes();
  return console.previousFilter != nullptr ? console.previousFilter(info)
                                           : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void RestoreConsoleModes() {
  if (!console.modesTaken.exchange(false)) return;
  SetConsoleMode(console.modeIn.load(), console.savedIn.load());
  SetConsoleMode(console.modeOut.load(), console.savedOut.load());
}

WindowsTerminal::WindowsTerminal(Host& host) {
  MakeWake();
  streams_.Bind(host, {nullptr, AwaitStandardInput});
}

TerminalKind WindowsTerminal::Open() {
  if (console.open) return console.screen ? TerminalKind::screen : TerminalKind::streams;
  DWORD inMode = 0;
  DWORD outMode = 0;
  console.screen = FindConsole(inMode, outMode);
  console.keys.events = 0;
  console.keys.held.Clear();
  console.text = Utf8Stream{};
  console.afterCr = false;
  console.keys.afterEsc = false;
  if (console.screen) {
    console.modeIn.store(console.consoleIn);
    console.modeOut.store(console.consoleOut);
    console.savedIn.store(inMode);
    console.savedOut.store(outMode);
    console.modesTaken.store(true);
    console.previousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
    SetConsoleMode(console.consoleIn, RawInputMode(inMode));
    SetConsoleMode(console.consoleOut, RawOutputMode(outMode));
    // A console drawn on a terminal of another system (wine's, on a Unix
    // terminal) takes that terminal's keys over only once the input is
    // looked at; until then the terminal itself echoes what is typed.
    WaitForSingleObject(console.consoleIn, 0);
  }
  console.open = true;
  return console.screen ? TerminalKind::screen : TerminalKind::streams;
}

void WindowsTerminal::Close() {
  if (!console.open) return;
  if (console.screen) {
    RestoreConsoleModes();
    SetUnhandledExceptionFilter(console.previousFilter);
  }
  console.open = false;
}

TerminalSize WindowsTerminal::Size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console.screen || GetConsoleScreenBufferInfo(console.consoleOut, &info) == 0) return {};
  // The buffer's width is where the console wraps; the window's height is
  // what shows at once.
  auto rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return {static_cast<std::uint16_t>(info.dwSize.X > 0 ? info.dwSize.X : 0),
          static_cast<std::uint16_t>(rows > 0 ? rows : 0)};
}

std::optional<ScreenCell> WindowsTerminal::CursorPosition() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!console.screen || GetConsoleScreenBufferInfo(console.consoleOut, &info) == 0) {
    return std::nullopt;
  }
  // The row is counted in the window, which may show a part of a longer
  // buffer.
  int row = info.dwCursorPosition.Y - info.srWindow.Top;
  int bottom = info.srWindow.Bottom - info.srWindow.Top;
  if (row < 0) row = 0;
  if (row > bottom) row = bottom;
  int column = info.dwCursorPosition.X < 0 ? 0 : info.dwCursorPosition.X;
  return ScreenCell{static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row)};
}

unsigned WindowsTerminal::TakeEvents() {
  unsigned events = console.keys.events;
  console.keys.events = 0;
  return events;
}

KeyRead WindowsTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  if (console.keys.afterEsc) {
    // The wait after an Esc key: no sequence follows one from this console.
    console.keys.afterEsc = false;
    if (timeoutMs >= 0) {
      KeyRead r;
      r.timedOut = true;
      return r;
    }
  }
  if (!console.keys.held.Empty()) {
    KeyRead r;
    r.count = TakeHeldKeys(console.keys, data, capacity);
    return r;
  }
  if (!console.screen) return streams_.ReadKeys(data, capacity, timeoutMs);
  return ReadConsoleKeys(data, capacity, timeoutMs);
}

void WindowsTerminal::Write(const std::uint8_t* data, std::size_t count) {
  if (console.screen) {
    WriteScreen(data, count);
  } else {
    streams_.Write(data, count);
  }
}

void WindowsTerminal::DiscardTypeAhead() {
  console.keys.held.Clear();
  console.keys.afterEsc = false;
  if (console.screen) FlushConsoleInputBuffer(console.consoleIn);
}

std::uint32_t WindowsTerminal::Milliseconds() { return GetTickCount(); }

TextEncoding WindowsTerminal::Encoding(const std::uint32_t*, std::size_t, EncodedChar*) {
  return TextEncoding::utf8;
}

}  // namespace tabrix::host::windows
