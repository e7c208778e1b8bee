// The console's keys: key events turned into the bytes a terminal sends,
// and the wait for them.

#include <cstring>

#include "host/characters.hpp"
#include "host/windows/console.hpp"
#include "host/windows/console_state.hpp"

namespace tabrix::host::windows {

namespace {

// Puts the bytes of one key into the read, or keeps them for the next one
// when the read is full.
void Hand(KeyRead& r, std::uint8_t* data, std::size_t capacity, const std::uint8_t* bytes,
          std::size_t n) {
  if (r.count + n <= capacity) {
    std::memcpy(data + r.count, bytes, n);
    r.count += n;
  } else if (console.heldCount + n <= kHeldKeyBytes) {
    std::memcpy(console.held + console.heldCount, bytes, n);
    console.heldCount += n;
  }
}

// Turns the console's input events into key bytes until there are some,
// Ctrl-C comes, the buffer changes size, or no event is left. True when a
// record ended the read.
bool TakeInputEvents(KeyRead& r, std::uint8_t* data, std::size_t capacity) {
  DWORD available = 0;
  if (GetNumberOfConsoleInputEvents(console.consoleIn, &available) == 0) {
    r.ended = true;
    return true;
  }
  // As many keys as surely fit; a key held down may bring more, kept.
  for (; available > 0 && console.heldCount == 0 && r.count + kMaxUtf8Bytes <= capacity;
       --available) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (ReadConsoleInputW(console.consoleIn, &record, 1, &got) == 0) {
      r.ended = true;
      return true;
    }
    if (got == 0) return false;
    if (!TakeInputRecord(record, r, data, capacity)) return true;
  }
  return false;
}

}  // namespace

std::size_t TakeHeldKeys(std::uint8_t* data, std::size_t capacity) {
  std::size_t n = console.heldCount < capacity ? console.heldCount : capacity;
  std::memcpy(data, console.held, n);
  std::memmove(console.held, console.held + n, console.heldCount - n);
  console.heldCount -= n;
  return n;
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
    HANDLE handles[2] = {Wake(), console.consoleIn};
    DWORD which = WaitForMultipleObjects(2, handles, FALSE, wait);
    if (which == WAIT_TIMEOUT) {
      r.timedOut = true;
      return r;
    }
    if (which == WAIT_OBJECT_0) return r;  // woken: the flag says why
    if (which != WAIT_OBJECT_0 + 1) {
      r.ended = true;
      return r;
    }
    // Ctrl-C, Esc and a new size end the read, with or without keys.
    if (TakeInputEvents(r, data, capacity) || r.count > 0) return r;
  }
}

bool TakeInputRecord(const INPUT_RECORD& record, KeyRead& r, std::uint8_t* data,
                     std::size_t capacity) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    console.events |= kTerminalResized;
    return false;  // the run-time takes the new size before more keys
  }
  if (record.EventType != KEY_EVENT) return true;
  std::uint8_t bytes[kMaxUtf8Bytes];
  std::size_t n = KeyBytes(record.Event.KeyEvent, bytes);
  if (n == 0) return true;
  InterruptFlag* flag = gInterrupt.load(std::memory_order_acquire);
  if (n == 1 && bytes[0] == kCtrlC && flag != nullptr) {
    // As the break key of a terminal: at once, and the keys before it are
    // still handed over; without them the read is a woken one.
    flag->Raise();
    return false;
  }
  if (n == 1 && bytes[0] == kEscape) {
    // Esc ends the keys of this read: the run-time waits a moment after an
    // ESC for the rest of a sequence, and keys typed next must not be taken
    // for one.
    data[r.count++] = kEscape;
    console.afterEsc = true;
    return false;
  }
  WORD repeat = record.Event.KeyEvent.wRepeatCount;
  for (WORD i = 0; i < repeat || i == 0; ++i) Hand(r, data, capacity, bytes, n);
  return true;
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
        out[0] = kBackspace;
        return 1;
      case VK_RETURN:
        out[0] = kCarriageReturn;
        return 1;
      case VK_ESCAPE:
        out[0] = kEscape;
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

}  // namespace tabrix::host::windows
