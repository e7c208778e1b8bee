#include <atomic>
#include <cstring>

#include "host/characters.hpp"
#include "host/windows/console_state.hpp"
#include "host/windows/utf16.hpp"
#include "host/windows/windows_host.hpp"

namespace tabrix::host::windows {

std::atomic<InterruptFlag*> gInterrupt{nullptr};

namespace {

constexpr std::uint8_t kInterruptKey = 3;

// Keys made from one event but not yet handed over: a character typed
// with a repeat count can be more than one read takes.
constexpr std::size_t kHeldKeyBytes = 256;
// UTF-16 units for one WriteConsoleW.
constexpr std::size_t kWideBatch = 1024;

// Everything the console's calls share, and the control handler reaches
// (the fields it reads are atomic). One console per process.
struct ConsoleState {
  bool open = false;
  bool screen = false;
  HANDLE in = nullptr;   // the console's input, or the standard input
  HANDLE out = nullptr;  // the console's screen buffer, or the standard error
  // CONIN$ and CONOUT$, opened once and kept for the process: the modes
  // are given back through them, from any thread, until the end.
  HANDLE consoleIn = INVALID_HANDLE_VALUE;
  HANDLE consoleOut = INVALID_HANDLE_VALUE;
  HANDLE wake = nullptr;  // set: a wait for keys ends at once
  // The modes found at Open, and whether ours are in force.
  std::atomic<HANDLE> modeIn{nullptr};
  std::atomic<HANDLE> modeOut{nullptr};
  std::atomic<DWORD> savedIn{0};
  std::atomic<DWORD> savedOut{0};
  std::atomic<bool> modesTaken{false};
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
  // A blocking read of the standard input under way, and the thread making
  // it, so the control handler can break it off.
  HANDLE reader = nullptr;
  std::atomic<bool> reading{false};
  unsigned events = 0;
  std::uint8_t held[kHeldKeyBytes] = {};
  std::size_t heldCount = 0;
  Utf8Stream text;
  bool afterCr = false;   // the last unit written was CR
  bool afterEsc = false;  // the last key handed over was Esc
  wchar_t wide[kWideBatch] = {};
};

ConsoleState state;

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
  if (state.consoleIn == INVALID_HANDLE_VALUE) state.consoleIn = OpenConsoleHandle(L"CONIN$");
  if (state.consoleOut == INVALID_HANDLE_VALUE) state.consoleOut = OpenConsoleHandle(L"CONOUT$");
  return IsConsole(state.consoleIn, inMode) && IsConsole(state.consoleOut, outMode);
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
  return state.previousFilter != nullptr ? state.previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

std::size_t Take(std::uint8_t* data, std::size_t capacity) {
  std::size_t n = state.heldCount < capacity ? state.heldCount : capacity;
  std::memcpy(data, state.held, n);
  std::memmove(state.held, state.held + n, state.heldCount - n);
  state.heldCount -= n;
  return n;
}

// Puts the bytes of one key into the read, or keeps them for the next one
// when the read is full.
void Hand(KeyRead& r, std::uint8_t* data, std::size_t capacity, const std::uint8_t* bytes,
          std::size_t n) {
  if (r.count + n <= capacity) {
    std::memcpy(data + r.count, bytes, n);
    r.count += n;
  } else if (state.heldCount + n <= kHeldKeyBytes) {
    std::memcpy(state.held + state.heldCount, bytes, n);
    state.heldCount += n;
  }
}

// Turns the console's input events into key bytes until there are some,
// Ctrl-C comes, the buffer changes size, or no event is left.
void TakeInputEvents(KeyRead& r, std::uint8_t* data, std::size_t capacity) {
  DWORD available = 0;
  if (GetNumberOfConsoleInputEvents(state.in, &available) == 0) {
    r.ended = true;
    return;
  }
  // As many keys as surely fit; a key held down may bring more, kept.
  for (; available > 0 && state.heldCount == 0 && r.count + kMaxUtf8Bytes <= capacity;
       --available) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (ReadConsoleInputW(state.in, &record, 1, &got) == 0) {
      r.ended = true;
      return;
    }
    if (got == 0 || !TakeInputRecord(record, r, data, capacity)) return;
  }
}

KeyRead ReadConsoleKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  KeyRead r;
  DWORD start = GetTickCount();
  for (;;) {
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      DWORD elapsed = GetTickCount() - start;
      auto limit = static_cast<DWORD>(timeoutMs);
      wait = elapsed < limit ? limit - elapsed : 0;
    }
    HANDLE handles[2] = {state.wake, state.in};
    DWORD which = WaitForMultipleObjects(2, handles, FALSE, wait);
    if (which == WAIT_TIMEOUT) {
      r.timedOut = true;
      return r;
    }
    if (which == WAIT_OBJECT_0) {
      r.interruptKey = true;
      return r;
    }
    if (which != WAIT_OBJECT_0 + 1) {
      r.ended = true;
      return r;
    }
    unsigned eventsBefore = state.events;
    TakeInputEvents(r, data, capacity);
    if (r.count > 0 || r.interruptKey || r.ended || state.events != eventsBefore) return r;
  }
}

// Waits in short steps, at most timeoutMs, until the pipe of the standard
// input has bytes, is closed, or the wait is woken (the wake taken).
void AwaitPipe(KeyRead& r, int timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD ready = 0;
    if (PeekNamedPipe(state.in, nullptr, 0, nullptr, &ready, nullptr) == 0 || ready > 0) return;
    if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) {
      r.timedOut = true;
      return;
    }
    if (WaitForSingleObject(state.wake, 5) == WAIT_OBJECT_0) {
      r.interruptKey = true;
      return;
    }
  }
}

// The standard input as a stream of key bytes. A pipe is waited for in
// short steps when the wait has a limit; a character device (NUL, a serial
// line) cannot be waited for, so a wait with a limit has nothing to wait
// for.
//
// The wake is an event that resets itself when a wait sees it, so it is
// looked at once per read: a wake it takes is the interrupt, whatever the
// read did. It is looked at after reading is set and before ReadFile
// begins, and WakeKeyWait sets it before it looks at reading: either the
// look here sees the wake, or WakeKeyWait sees the read and breaks it off.
KeyRead ReadStreamKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  KeyRead r;
  DWORD type = GetFileType(state.in);
  if (timeoutMs >= 0 && type == FILE_TYPE_PIPE) {
    AwaitPipe(r, timeoutMs);
    if (r.timedOut || r.interruptKey) return r;
  } else if (timeoutMs >= 0 && type == FILE_TYPE_CHAR) {
    r.timedOut = true;
    return r;
  }
  DWORD ask = capacity < 0xFFFF ? static_cast<DWORD>(capacity) : 0xFFFF;
  DWORD got = 0;
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  state.reading.store(true, std::memory_order_seq_cst);
  bool woken = WaitForSingleObject(state.wake, 0) == WAIT_OBJECT_0;
  if (!woken) {
    ok = ReadFile(state.in, data, ask, &got, nullptr);
    if (ok == 0) error = GetLastError();
  }
  state.reading.store(false, std::memory_order_seq_cst);
  if (ok == 0 && error == ERROR_OPERATION_ABORTED) {
    // Only WakeKeyWait breaks a read off, once the wake is set: this is
    // that wake, taken here so that it does not end the next read too.
    WaitForSingleObject(state.wake, 0);
    woken = true;
  }
  if (woken) {
    r.interruptKey = true;
  } else if (ok != 0 && got > 0) {
    r.count = got;
  } else {
    r.ended = true;  // the end of the input, a closed pipe or a failure
  }
  return r;
}

void WriteWide(const wchar_t* text, std::size_t count) {
  while (count > 0) {
    DWORD done = 0;
    auto n = static_cast<DWORD>(count);
    if (WriteConsoleW(state.out, text, n, &done, nullptr) == 0 || done == 0) return;
    text += done;
    count -= done;
  }
}

// A line feed alone goes one row down in the same column, as on a
// terminal in raw mode; the console's own goes to column 0 as well.
void WriteLineFeed() {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  bool known = GetConsoleScreenBufferInfo(state.out, &before) != 0;
  static constexpr wchar_t kLf[] = {L'\n'};
  WriteWide(kLf, 1);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (known && before.dwCursorPosition.X != 0 &&
      GetConsoleScreenBufferInfo(state.out, &after) != 0) {
    after.dwCursorPosition.X = before.dwCursorPosition.X;
    SetConsoleCursorPosition(state.out, after.dwCursorPosition);
  }
}

void WriteScreen(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    std::size_t produced = 0;
    std::size_t used = state.text.Decode(data, count, state.wide, kWideBatch, produced);
    data += used;
    count -= used;
    std::size_t from = 0;
    for (std::size_t i = 0; i < produced; ++i) {
      bool loneLineFeed = state.wide[i] == L'\n' && !state.afterCr;
      state.afterCr = state.wide[i] == L'\r';
      if (!loneLineFeed) continue;
      WriteWide(state.wide + from, i - from);
      WriteLineFeed();
      from = i + 1;
    }
    WriteWide(state.wide + from, produced - from);
  }
}

void WriteStream(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    DWORD done = 0;
    DWORD n = count < 0x10000 ? static_cast<DWORD>(count) : 0x10000;
    if (WriteFile(state.out, data, n, &done, nullptr) == 0 || done == 0) return;
    data += done;
    count -= done;
  }
}

}  // namespace

bool TakeInputRecord(const INPUT_RECORD& record, KeyRead& r, std::uint8_t* data,
                     std::size_t capacity) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    state.events |= kTerminalResized;
    return false;  // the run-time takes the new size before more keys
  }
  if (record.EventType != KEY_EVENT) return true;
  std::uint8_t bytes[kMaxUtf8Bytes];
  std::size_t n = KeyBytes(record.Event.KeyEvent, bytes);
  if (n == 0) return true;
  InterruptFlag* flag = gInterrupt.load(std::memory_order_acquire);
  if (n == 1 && bytes[0] == kInterruptKey && flag != nullptr) {
    // As the break key of a terminal: at once, and the keys before it are
    // still handed over.
    flag->Raise();
    r.interruptKey = r.count == 0;
    return false;
  }
  if (n == 1 && bytes[0] == kEscape) {
    // Esc ends the keys of this read: the run-time waits a moment after an
    // ESC for the rest of a sequence, and keys typed next must not be taken
    // for one.
    data[r.count++] = kEscape;
    state.afterEsc = true;
    return false;
  }
  WORD repeat = record.Event.KeyEvent.wRepeatCount;
  for (WORD i = 0; i < repeat || i == 0; ++i) Hand(r, data, capacity, bytes, n);
  return true;
}

void WakeKeyWait() {
  if (state.wake != nullptr) SetEvent(state.wake);
  // A blocking read of a pipe or a file is broken off; the read may not
  // have begun when this comes, so it is tried a few times.
  for (int i = 0; i < 50 && state.reading.load(std::memory_order_seq_cst); ++i) {
    if (state.reader != nullptr) CancelSynchronousIo(state.reader);
    Sleep(10);
  }
}

void RestoreConsoleModes() {
  if (!state.modesTaken.exchange(false)) return;
  SetConsoleMode(state.modeIn.load(), state.savedIn.load());
  SetConsoleMode(state.modeOut.load(), state.savedOut.load());
}

std::size_t KeyBytes(const KEY_EVENT_RECORD& key, std::uint8_t (&out)[4]) {
  constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
  constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
  DWORD shift = key.dwControlKeyState;
  auto character = static_cast<std::uint16_t>(key.uChar.UnicodeChar);
  if (key.bKeyDown == 0) {
    // A character composed on the numeric keypad with Alt comes as Alt is
    // let go.
    if (key.wVirtualKeyCode != VK_MENU || character == 0) return 0;
  } else {
    switch (key.wVirtualKeyCode) {
      case VK_BACK:
        out[0] = 8;
        return 1;
      case VK_RETURN:
        out[0] = 13;
        return 1;
      case VK_ESCAPE:
        out[0] = 27;
        return 1;
      default:
        break;
    }
    bool alt = (shift & kAlt) != 0;
    bool ctrl = (shift & kCtrl) != 0;
    // Alt with a key sends nothing; Ctrl with Alt is AltGr, which types
    // characters on many keyboards.
    if (alt && !ctrl) return 0;
    if (ctrl && !alt && key.wVirtualKeyCode >= 'A' && key.wVirtualKeyCode <= 'Z') {
      out[0] = static_cast<std::uint8_t>(key.wVirtualKeyCode - 'A' + 1);
      return 1;
    }
  }
  // Cursor and function keys carry no character; a character beyond the
  // first plane has none in code page 437.
  if (character == 0 || (character >= 0xD800 && character <= 0xDFFF)) return 0;
  return EncodeUtf8(character, out);
}

WindowsTerminal::WindowsTerminal() {
  if (state.wake == nullptr) state.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

TerminalKind WindowsTerminal::Open() {
  if (state.open) return state.screen ? TerminalKind::screen : TerminalKind::streams;
  DWORD inMode = 0;
  DWORD outMode = 0;
  state.screen = FindConsole(inMode, outMode);
  // Without a console the dialogue takes the standard error as its screen:
  // the standard output carries only the table and the error line.
  state.in = state.screen ? state.consoleIn : GetStdHandle(STD_INPUT_HANDLE);
  state.out = state.screen ? state.consoleOut : GetStdHandle(STD_ERROR_HANDLE);
  state.events = 0;
  state.heldCount = 0;
  state.text = Utf8Stream{};
  state.afterCr = false;
  state.afterEsc = false;
  if (state.screen) {
    state.modeIn.store(state.in);
    state.modeOut.store(state.out);
    state.savedIn.store(inMode);
    state.savedOut.store(outMode);
    state.modesTaken.store(true);
    state.previousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
    SetConsoleMode(state.in, RawInputMode(inMode));
    SetConsoleMode(state.out, RawOutputMode(outMode));
    // A console drawn on a terminal of another system (wine's, on a Unix
    // terminal) takes that terminal's keys over only once the input is
    // looked at; until then the terminal itself echoes what is typed.
    WaitForSingleObject(state.in, 0);
  } else if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                             &state.reader, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    state.reader = nullptr;
  }
  state.open = true;
  return state.screen ? TerminalKind::screen : TerminalKind::streams;
}

void WindowsTerminal::Close() {
  if (!state.open) return;
  if (state.screen) {
    RestoreConsoleModes();
    SetUnhandledExceptionFilter(state.previousFilter);
  }
  state.open = false;
}

TerminalSize WindowsTerminal::Size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!state.screen || GetConsoleScreenBufferInfo(state.out, &info) == 0) return {};
  // The buffer's width is where the console wraps; the window's height is
  // what shows at once.
  auto rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return {static_cast<std::uint16_t>(info.dwSize.X > 0 ? info.dwSize.X : 0),
          static_cast<std::uint16_t>(rows > 0 ? rows : 0)};
}

std::optional<ScreenCell> WindowsTerminal::CursorPosition() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!state.screen || GetConsoleScreenBufferInfo(state.out, &info) == 0) return std::nullopt;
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
  unsigned events = state.events;
  state.events = 0;
  return events;
}

KeyRead WindowsTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  if (state.afterEsc) {
    // The wait after an Esc key: no sequence follows one from this console.
    state.afterEsc = false;
    if (timeoutMs >= 0) {
      KeyRead r;
      r.timedOut = true;
      return r;
    }
  }
  if (state.heldCount > 0) {
    KeyRead r;
    r.count = Take(data, capacity);
    return r;
  }
  return state.screen ? ReadConsoleKeys(data, capacity, timeoutMs)
                      : ReadStreamKeys(data, capacity, timeoutMs);
}

void WindowsTerminal::Write(const std::uint8_t* data, std::size_t count) {
  if (state.screen) {
    WriteScreen(data, count);
  } else {
    WriteStream(data, count);
  }
}

void WindowsTerminal::DiscardTypeAhead() {
  state.heldCount = 0;
  state.afterEsc = false;
  if (state.screen) FlushConsoleInputBuffer(state.in);
}

std::uint32_t WindowsTerminal::Milliseconds() { return GetTickCount(); }

TextEncoding WindowsTerminal::Encoding(const std::uint32_t*, std::size_t, EncodedChar*) {
  return TextEncoding::utf8;
}

}  // namespace tabrix::host::windows
