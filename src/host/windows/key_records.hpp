#pragma once
// The console's key records turned into the bytes a terminal sends for
// them, apart from the console: a record of the host's own holds the
// fields of an input record that the conversion reads, so that the
// conversion needs no windows.h (and is fuzzed where there is none).
// console_keys.cpp fills it from the console's INPUT_RECORD.
//
// The bytes, in UTF-8: Backspace 8, Enter 13, Esc 27, Ctrl with a letter
// 1 to 26, a character as itself (the run-time keeps those of code page
// 437); cursor and function keys, Alt with a key, a key let go and half
// of a surrogate pair send nothing. A character typed on the numeric
// keypad with Alt held comes when Alt is let go.

#include <cstddef>
#include <cstdint>

#include "host/characters.hpp"
#include "host/held_keys.hpp"
#include "host/host.hpp"

namespace tabrix::host::windows {

// The virtual-key codes and control-key bits that the conversion reads,
// with Windows' own values (console_keys.cpp checks them against
// windows.h).
constexpr std::uint16_t kVirtualBack = 0x08;
constexpr std::uint16_t kVirtualReturn = 0x0D;
constexpr std::uint16_t kVirtualAlt = 0x12;  // VK_MENU
constexpr std::uint16_t kVirtualEscape = 0x1B;
constexpr std::uint32_t kRightAltPressed = 0x01;
constexpr std::uint32_t kLeftAltPressed = 0x02;
constexpr std::uint32_t kRightCtrlPressed = 0x04;
constexpr std::uint32_t kLeftCtrlPressed = 0x08;

// One key event: KEY_EVENT_RECORD's fields.
struct KeyRecord {
  bool down = false;
  std::uint16_t repeat = 0;
  std::uint16_t virtualKey = 0;
  std::uint16_t character = 0;  // a UTF-16 unit, 0 for none
  std::uint32_t controlKeys = 0;
};

// One input record: a key, a new size of the screen buffer, or something
// that is neither (focus, menu, mouse).
enum class RecordKind { key, bufferSize, other };
struct InputRecord {
  RecordKind kind = RecordKind::other;
  KeyRecord key;
};

// What the records leave for the reads after them.
struct KeyState {
  // Keys made from one record but not yet handed over: a character typed
  // with a repeat count can be more than one read takes.
  HeldKeys held;
  bool afterEsc = false;  // the last key handed over was Esc
  unsigned events = 0;    // kTerminalResized, for TakeEvents
};

// The bytes for the key event into out; returns their count, 0 for a key
// that sends nothing. A key held down is one event with a repeat count,
// which TakeInputRecord hands on that many times.
std::size_t KeyBytes(const KeyRecord& key, std::uint8_t (&out)[kMaxUtf8Bytes]);

// What one input record does to a read under way, which has room for at
// least one more key: a key's bytes go into data (or are held for the next
// read when it is full, as far as the hold has room); Ctrl-C raises the
// interrupt flag, when there is one; Esc, Ctrl-C and a new buffer size end
// the read (false). A read that Ctrl-C ends with no keys before it is a
// woken one.
bool TakeInputRecord(const InputRecord& record, KeyState& state, InterruptFlag* interrupt,
                     KeyRead& r, std::uint8_t* data, std::size_t capacity);

// Hands over held keys, in order, at most capacity; returns their count.
std::size_t TakeHeldKeys(KeyState& state, std::uint8_t* data, std::size_t capacity);

}  // namespace tabrix::host::windows
