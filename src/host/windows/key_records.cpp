#include "host/windows/key_records.hpp"

#include <cstring>

namespace tabrix::host::windows {

namespace {

// Puts the bytes of one key into the read, or holds them for the next one
// when the read is full. False when neither has room: the key is lost, and
// so is every repeat of it after it.
bool PutKeyBytes(KeyState& state, KeyRead& r, std::uint8_t* data, std::size_t capacity,
                 const std::uint8_t* bytes, std::size_t n) {
  if (r.count + n <= capacity) {
    std::memcpy(data + r.count, bytes, n);
    r.count += n;
  } else if (!state.held.Put(bytes, n)) {
    return false;
  }
  return true;
}

}  // namespace

std::size_t KeyBytes(const KeyRecord& key, std::uint8_t (&out)[kMaxUtf8Bytes]) {
  constexpr std::uint32_t kAlt = kLeftAltPressed | kRightAltPressed;
  constexpr std::uint32_t kCtrl = kLeftCtrlPressed | kRightCtrlPressed;
  std::uint16_t character = key.character;
  if (!key.down) {
    // A character composed on the numeric keypad with Alt comes as Alt is
    // let go.
    if (key.virtualKey != kVirtualAlt || character == 0) return 0;
  } else {
    switch (key.virtualKey) {
      case kVirtualBack:
        out[0] = kBackspace;
        return 1;
      case kVirtualReturn:
        out[0] = kCarriageReturn;
        return 1;
      case kVirtualEscape:
        out[0] = kEscape;
        return 1;
      default:
        break;
    }
    bool alt = (key.controlKeys & kAlt) != 0;
    bool ctrl = (key.controlKeys & kCtrl) != 0;
    // Alt with a key sends nothing; Ctrl with Alt is AltGr, which types
    // characters on many keyboards.
    if (alt && !ctrl) return 0;
    if (ctrl && !alt && key.virtualKey >= 'A' && key.virtualKey <= 'Z') {
      out[0] = static_cast<std::uint8_t>(key.virtualKey - 'A' + 1);
      return 1;
    }
  }
  // Cursor and function keys carry no character; a character beyond the
  // first plane has none in code page 437.
  if (character == 0 || (character >= 0xD800 && character <= 0xDFFF)) return 0;
  return EncodeUtf8(character, out);
}

bool TakeInputRecord(const InputRecord& record, KeyState& state, InterruptFlag* interrupt,
                     KeyRead& r, std::uint8_t* data, std::size_t capacity) {
  if (record.kind == RecordKind::bufferSize) {
    state.events |= kTerminalResized;
    return false;  // the run-time takes the new size before more keys
  }
  if (record.kind != RecordKind::key) return true;
  std::uint8_t bytes[kMaxUtf8Bytes];
  std::size_t n = KeyBytes(record.key, bytes);
  if (n == 0) return true;
  if (n == 1 && bytes[0] == kCtrlC && interrupt != nullptr) {
    // As the break key of a terminal: at once, and the keys before it are
    // still handed over; without them the read is a woken one.
    interrupt->Raise();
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
  std::uint16_t repeat = record.key.repeat;
  for (std::uint16_t i = 0; i < repeat || i == 0; ++i) {
    if (!PutKeyBytes(state, r, data, capacity, bytes, n)) break;
  }
  return true;
}

std::size_t TakeHeldKeys(KeyState& state, std::uint8_t* data, std::size_t capacity) {
  return state.held.Take(data, capacity);
}

}  // namespace tabrix::host::windows
