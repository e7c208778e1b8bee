// The Windows host's UTF-16 conversions (host/windows/utf16), built
// natively: the console's stream of UTF-8 cut anywhere (Utf8Stream) and
// the environment's UTF-16 values back to UTF-8 (Utf16ToUtf8), each
// against a conversion of its own over the whole text at once:
//   - Utf8Stream::Decode, fed the bytes in pieces of any size, into rooms
//     of any size from 2 units: the units of all the calls together are
//     the model's for the whole stream, whatever the cuts; a well-formed
//     character is its code point (two surrogates past the first plane);
//     a byte that begins no character is one U+FFFD; a character begun
//     and cut short by a byte that cannot continue it, or whole but not
//     well-formed, is one U+FFFD, and that byte begins the next; a
//     character still incomplete at the end gives nothing yet. Each call
//     gives at most its room, uses at most its bytes, stops short of them
//     only when the room is full, and always moves on;
//   - Utf16ToUtf8: true exactly when the UTF-8 of the units (a high and a
//     low surrogate one character, any other surrogate U+FFFD) fits with
//     its NUL in the room; then the bytes are those; and never a byte past
//     the room either way.
//
// The input: a byte that picks the part (even: the stream; odd: UTF-16).
// The stream: the bytes, and for each call a byte of its piece's length
// (1 to 16) and of its room (2 to 17 units), taken from the input's end.
// UTF-16: a byte of room (0 to 255), then the units, two bytes each, low
// byte first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checks.hpp"
#include "host/windows/utf16.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::WellFormedUtf8;
namespace win = tabrix::host::windows;

constexpr std::uint16_t kReplacement = 0xFFFD;

void PutUnits(std::vector<std::uint16_t>& units, std::uint32_t cp) {
  if (cp < 0x10000) {
    units.push_back(static_cast<std::uint16_t>(cp));
  } else {
    units.push_back(static_cast<std::uint16_t>(0xD800 + (cp - 0x10000) / 1024));
    units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp - 0x10000) % 1024));
  }
}

bool Continues(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// The units of the whole stream, by the rule above.
std::vector<std::uint16_t> ModelStream(const std::vector<std::uint8_t>& s) {
  std::vector<std::uint16_t> units;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t k = tabrix::fuzz::LeadLength(s[i]);
    if (k == 0) {
      units.push_back(kReplacement);
      ++i;
      continue;
    }
    std::size_t have = 1;
    while (have < k && i + have < s.size() && Continues(s[i + have])) ++have;
    if (have < k && i + have == s.size()) break;  // incomplete at the end
    if (have < k) {
      units.push_back(kReplacement);
      i += have;
      continue;
    }
    tabrix::fuzz::Utf8Char c = WellFormedUtf8(s.data() + i, k);
    if (c.length == k) {
      PutUnits(units, c.codePoint);
    } else {
      units.push_back(kReplacement);
    }
    i += k;
  }
  return units;
}

void FuzzStream(const std::uint8_t* bytes, std::size_t size) {
  // The calls' sizes come from the end of the input, the stream from its
  // start, so that a mutation of one leaves the other as it was.
  std::size_t half = size / 2;
  std::vector<std::uint8_t> stream(bytes, bytes + half);
  const std::uint8_t* sizes = bytes + half;
  std::size_t sizeCount = size - half;
  std::size_t nextSize = 0;

  win::Utf8Stream decoder;
  std::vector<std::uint16_t> got;
  std::size_t at = 0;
  while (at < stream.size()) {
    std::uint8_t pick = sizeCount == 0 ? 0x3F : sizes[nextSize++ % sizeCount];
    std::size_t piece = 1 + (pick & 0x0F);
    std::size_t room = 2 + (pick >> 4);
    if (piece > stream.size() - at) piece = stream.size() - at;
    // Each piece in a buffer of its own size, each room in one of its own,
    // so that a byte read or a unit written past them is a report.
    std::vector<std::uint8_t> data(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                   stream.begin() + static_cast<std::ptrdiff_t>(at + piece));
    std::size_t left = piece;
    std::size_t offset = 0;
    do {
      std::vector<wchar_t> out(room);
      std::size_t produced = 99;
      std::size_t used = decoder.Decode(data.data() + offset, left, out.data(), room, produced);
      Check(used <= left && produced <= room);
      if (used < left) Check(room - produced < 2);
      Check(left == 0 || used > 0 || produced > 0);
      for (std::size_t i = 0; i < produced; ++i) {
        Check(out[i] >= 0 && out[i] <= 0xFFFF);
        got.push_back(static_cast<std::uint16_t>(out[i]));
      }
      offset += used;
      left -= used;
    } while (left > 0);
    at += piece;
  }
  Check(got == ModelStream(stream));
}

void FuzzUtf16(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return;
  std::size_t room = bytes[0];
  std::vector<wchar_t> text;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    text.push_back(static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8));
  }
  std::string expected;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto u = static_cast<std::uint32_t>(text[i]);
    bool high = u >= 0xD800 && u <= 0xDBFF;
    bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      auto next = static_cast<std::uint32_t>(text[++i]);
      tabrix::fuzz::AppendUtf8(expected, 0x10000 + (u - 0xD800) * 1024 + (next - 0xDC00));
    } else if (high || low) {
      tabrix::fuzz::AppendUtf8(expected, kReplacement);
    } else {
      tabrix::fuzz::AppendUtf8(expected, u);
    }
  }
  std::vector<char> out(room);
  bool converted = win::Utf16ToUtf8(text.data(), text.size(), out.data(), room);
  Check(converted == (expected.size() + 1 <= room));
  if (converted) {
    Check(std::string(out.data(), expected.size()) == expected && out[expected.size()] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  if (bytes[0] % 2 == 0) {
    FuzzStream(bytes + 1, size - 1);
  } else {
    FuzzUtf16(bytes + 1, size - 1);
  }
  return 0;
}
