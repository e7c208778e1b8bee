// The console's keys: the wait for them, and its input records handed to
// the conversion of key_records.hpp.

#include "host/windows/console.hpp"
#include "host/windows/console_state.hpp"
#include "host/windows/key_records.hpp"

namespace tabrix::host::windows {

namespace {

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
  for (; available > 0 && console.keys.held.Empty() && r.count + kMaxUtf8Bytes <= capacity;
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

// The fields of a key event that the conversion reads, with the values
// of windows.h.
static_assert(kVirtualBack == VK_BACK && kVirtualReturn == VK_RETURN && kVirtualAlt == VK_MENU &&
              kVirtualEscape == VK_ESCAPE);
static_assert(kRightAltPressed == RIGHT_ALT_PRESSED && kLeftAltPressed == LEFT_ALT_PRESSED &&
              kRightCtrlPressed == RIGHT_CTRL_PRESSED && kLeftCtrlPressed == LEFT_CTRL_PRESSED);

KeyRecord OwnRecord(const KEY_EVENT_RECORD& key) {
  KeyRecord k;
  k.down = key.bKeyDown != 0;
  k.repeat = key.wRepeatCount;
  k.virtualKey = key.wVirtualKeyCode;
  k.character = static_cast<std::uint16_t>(key.uChar.UnicodeChar);
  k.controlKeys = key.dwControlKeyState;
  return k;
}

bool TakeInputRecord(const INPUT_RECORD& record, KeyRead& r, std::uint8_t* data,
                     std::size_t capacity) {
  InputRecord own;
  if (record.EventType == KEY_EVENT) {
    own.kind = RecordKind::key;
    own.key = OwnRecord(record.Event.KeyEvent);
  } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    own.kind = RecordKind::bufferSize;
  }
  return TakeInputRecord(own, console.keys, gInterrupt.load(std::memory_order_acquire), r, data,
                         capacity);
}

std::size_t KeyBytes(const KEY_EVENT_RECORD& key, std::uint8_t (&out)[4]) {
  return KeyBytes(OwnRecord(key), out);
}

}  // namespace tabrix::host::windows
