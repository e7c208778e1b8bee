// The Windows console's key records to bytes (host/windows/key_records),
// over arbitrary records read as the console reads them: reads of
// arbitrary sizes, each filled from the records until it is full, a
// record ends it or the hold has keys, and the held keys handed over
// first. Checked throughout:
//   - every key is at most 4 bytes, one whole UTF-8 character of the first
//     plane, never a surrogate, in its shortest form; a key let go sends
//     nothing unless it is Alt's, and Alt without Ctrl with a key (but
//     Backspace, Enter and Esc) sends nothing;
//   - a read never takes more than its room, the hold never more than its
//     own, and all the reads together are whole UTF-8 characters;
//   - Ctrl-C raises the flag, when there is one, and ends the read, and is
//     then never a key; Esc ends the read as its last byte;
//   - a new buffer size ends the read and is kept as an event.
//
// The input: a byte of settings (bit 0: an interrupt flag is there), then,
// for each read, its room (4 to 131 bytes), and records: a byte of kind
// (its low bits: 0 a key, 1 a new size, 2 and 3 something else; bit 2: the
// key is down), then for a key the repeat count, the virtual key, the
// character and the control keys, two bytes each; at most 128 records,
// the held keys handed over after them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "checks.hpp"
#include "host/windows/key_records.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;
namespace win = tabrix::host::windows;

// The length of the whole UTF-8 character of the first plane at the start
// of the n bytes, in its shortest form and no surrogate; 0 for anything
// else.
std::size_t CharacterLength(const std::uint8_t* b, std::size_t n) {
  if (n == 0) return 0;
  std::size_t length = b[0] < 0x80 ? 1 : (b[0] & 0xE0) == 0xC0 ? 2 : (b[0] & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || length > n) return 0;
  std::uint32_t cp = length == 1 ? b[0] : b[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b[i] & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[4] = {0, 0, 0x80, 0x800};
  if (length > 1 && cp < kLeast[length]) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return length;
}

bool WholeCharacters(const std::string& text) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = CharacterLength(b + i, text.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The records of one input: enough for every state of the reads and the
// hold (a full hold drains in at most 64 reads), few enough that a record
// repeated until the read and the hold are full keeps the run fast.
constexpr int kMostRecords = 128;

win::InputRecord NextRecord(Input& in) {
  win::InputRecord record;
  std::uint8_t kind = in.Byte();
  switch (kind & 3) {
    case 0:
      record.kind = win::RecordKind::key;
      break;
    case 1:
      record.kind = win::RecordKind::bufferSize;
      break;
    default:
      record.kind = win::RecordKind::other;
      break;
  }
  if (record.kind != win::RecordKind::key) return record;
  record.key.down = (kind & 4) != 0;
  record.key.repeat = in.Word();
  record.key.virtualKey = in.Word();
  record.key.character = in.Word();
  record.key.controlKeys = in.Word();
  return record;
}

// The key's bytes on their own, against what a key may send; whether they
// are the Ctrl-C key's.
bool CheckKey(const win::KeyRecord& key) {
  std::uint8_t out[tabrix::host::kMaxUtf8Bytes];
  std::size_t n = win::KeyBytes(key, out);
  Check(n <= sizeof out);
  if (n == 0) return false;
  Check(CharacterLength(out, n) == n);
  if (!key.down) Check(key.virtualKey == win::kVirtualAlt);
  bool alt = (key.controlKeys & (win::kLeftAltPressed | win::kRightAltPressed)) != 0;
  bool ctrl = (key.controlKeys & (win::kLeftCtrlPressed | win::kRightCtrlPressed)) != 0;
  if (key.down && alt && !ctrl) {
    Check(key.virtualKey == win::kVirtualBack || key.virtualKey == win::kVirtualReturn ||
          key.virtualKey == win::kVirtualEscape);
  }
  return n == 1 && out[0] == tabrix::host::kCtrlC;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  Input in{bytes, size};
  bool withFlag = (in.Byte() & 1) != 0;
  tabrix::host::InterruptFlag flag;
  win::KeyState state;
  static std::string stream;  // every read's bytes, in order
  stream.clear();
  int records = 0;
  std::uint8_t data[160];
  while (!in.Done() && records < kMostRecords) {
    std::size_t capacity = 4 + in.Byte() % 128;
    tabrix::host::KeyRead r;
    bool ctrlC = false;
    bool resized = false;
    if (!state.held.Empty()) {
      r.count = win::TakeHeldKeys(state, data, capacity);
      Check(r.count > 0);
    } else {
      while (state.held.Empty() && r.count + tabrix::host::kMaxUtf8Bytes <= capacity &&
             !in.Done() && records < kMostRecords) {
        win::InputRecord record = NextRecord(in);
        ++records;
        bool isCtrlC = record.kind == win::RecordKind::key && CheckKey(record.key);
        bool goesOn =
            win::TakeInputRecord(record, state, withFlag ? &flag : nullptr, r, data, capacity);
        Check(r.count <= capacity && state.held.Count() <= tabrix::host::HeldKeys::kCapacity);
        if (record.kind == win::RecordKind::bufferSize) {
          Check(!goesOn);
          resized = true;
        }
        if (isCtrlC && withFlag) {
          Check(!goesOn);
          ctrlC = true;
        }
        if (!goesOn) break;
      }
    }
    Check(r.count <= capacity);
    Check(flag.Take() == ctrlC);
    if (resized) {
      Check((state.events & tabrix::host::kTerminalResized) != 0);
      state.events = 0;
    }
    if (withFlag) Check(std::memchr(data, tabrix::host::kCtrlC, r.count) == nullptr);
    const void* esc = std::memchr(data, tabrix::host::kEscape, r.count);
    if (esc != nullptr) Check(esc == data + r.count - 1 && state.afterEsc);
    state.afterEsc = false;
    stream.append(reinterpret_cast<const char*>(data), r.count);
  }
  while (!state.held.Empty()) {
    std::size_t n = win::TakeHeldKeys(state, data, 4 + stream.size() % 128);
    Check(n > 0);
    stream.append(reinterpret_cast<const char*>(data), n);
  }
  Check(WholeCharacters(stream));
  return 0;
}
