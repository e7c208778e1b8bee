/*
 * Converts text between UTF-8 and UTF-16. Both ways out of UTF-8 feed a Utf8Decoder byte by byte
 * and write through PutUtf16, but the whole-text one gives up at the first malformed step, while
 * the stream puts U+FFFD and keeps its decoder between calls. The way back joins surrogate pairs
 * itself before encoding.
 */
#include "host/windows/utf16.hpp"

#include "host/characters.hpp"

namespace tabrix::host::windows {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Puts the code point as one or two UTF-16 units; returns how many.
std::size_t PutUtf16(std::uint32_t c, wchar_t* out) {
  if (c < 0x10000) {
    out[0] = static_cast<wchar_t>(c);
    return 1;
  }
  // U+1F600 leaves 0xF600 here: its top bits 0x3D give D83D, its low ten 0x200 give DE00.
  c -= 0x10000;
  out[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

bool Utf8ToUtf16(const char* text, wchar_t* out, std::size_t capacity) {
  using Kind = Utf8Step::Kind;
  std::size_t n = 0;
  Utf8Decoder decoder;
  for (const auto* p = reinterpret_cast<const std::uint8_t*>(text); *p != 0; ++p) {
    Utf8Step step = FeedUtf8(decoder, *p);
    if (step.kind == Kind::pending) continue;
    if (step.kind != Kind::character) return false;
    std::size_t units = step.codePoint < 0x10000 ? 1 : 2;
    if (capacity - n < units + 1) return false;  // with room for the NUL
    n += PutUtf16(step.codePoint, out + n);
  }
  if (decoder.have > 0 || n >= capacity) return false;  // cut short by the NUL, or no room
  out[n] = L'\0';
  return true;
}

std::size_t Utf8Stream::Decode(const std::uint8_t* data, std::size_t count, wchar_t* out,
                               std::size_t capacity, std::size_t& produced) {
  using Kind = Utf8Step::Kind;
  produced = 0;
  std::size_t used = 0;
  // A character may need two units and fed bytes cannot be taken back, so decoding stops with one
  // unit free; the caller passes the unused bytes again.
  while (used < count && capacity - produced >= 2) {
    Utf8Step step = FeedUtf8(decoder_, data[used]);
    if (step.kind != Kind::cutShort) ++used;  // a cut byte begins the next character
    if (step.kind == Kind::character) {
      produced += PutUtf16(step.codePoint, out + produced);
    } else if (step.kind != Kind::pending) {
      out[produced++] = static_cast<wchar_t>(kReplacement);
    }
  }
  return used;
}

bool Utf16ToUtf8(const wchar_t* text, std::size_t count, char* out, std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      auto low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00u);
        ++i;
      }
    }
    // Still a surrogate here means no partner was found; the unit after a lone high one was not
    // skipped and gets its own turn.
    if (IsSurrogate(c)) c = kReplacement;
    std::uint8_t bytes[kMaxUtf8Bytes];
    std::size_t k = EncodeUtf8(c, bytes);
    // Keeps n below capacity, so the subtraction cannot wrap; on failure out has no NUL.
    if (capacity - n < k + 1) return false;  // with room for the NUL
    for (std::size_t j = 0; j < k; ++j) out[n + j] = static_cast<char>(bytes[j]);
    n += k;
  }
  if (n >= capacity) return false;  // no room even for the NUL
  out[n] = '\0';
  return true;
}

}  // namespace tabrix::host::windows
