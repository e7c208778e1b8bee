#include "host/windows/utf16.hpp"

#include "host/characters.hpp"

namespace tabrix::host::windows {

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

bool IsSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The number of continuation bytes after a lead byte, and its value bits;
// false for a byte that cannot begin a character.
bool Lead(std::uint8_t b, std::uint8_t& need, std::uint32_t& bits, std::uint32_t& minimum) {
  if (b < 0x80) {
    need = 0;
    bits = b;
    minimum = 0;
  } else if ((b & 0xE0) == 0xC0) {
    need = 1;
    bits = b & 0x1Fu;
    minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    need = 2;
    bits = b & 0x0Fu;
    minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    need = 3;
    bits = b & 0x07u;
    minimum = 0x10000;
  } else {
    return false;
  }
  return true;
}

bool Valid(std::uint32_t c, std::uint32_t minimum) {
  return c >= minimum && c < 0x110000 && !IsSurrogate(c);
}

// Puts the code point as one or two UTF-16 units; returns how many.
std::size_t PutUtf16(std::uint32_t c, wchar_t* out) {
  if (c < 0x10000) {
    out[0] = static_cast<wchar_t>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

bool Utf8ToUtf16(const char* text, wchar_t* out, std::size_t capacity) {
  std::size_t n = 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  while (*p != 0) {
    std::uint8_t need = 0;
    std::uint32_t c = 0;
    std::uint32_t minimum = 0;
    if (!Lead(*p++, need, c, minimum)) return false;
    for (; need > 0; --need, ++p) {
      if ((*p & 0xC0) != 0x80) return false;  // the NUL ends here too
      c = c << 6 | (*p & 0x3Fu);
    }
    if (!Valid(c, minimum)) return false;
    std::size_t units = c < 0x10000 ? 1 : 2;
    if (capacity - n < units + 1) return false;  // with room for the NUL
    n += PutUtf16(c, out + n);
  }
  if (n >= capacity) return false;
  out[n] = L'\0';
  return true;
}

std::size_t Utf8Stream::Decode(const std::uint8_t* data, std::size_t count, wchar_t* out,
                               std::size_t capacity, std::size_t& produced) {
  produced = 0;
  std::size_t used = 0;
  while (used < count && capacity - produced >= 2) {
    std::uint8_t b = data[used];
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        ++used;
        partial_ = partial_ << 6 | (b & 0x3Fu);
        if (--need_ == 0) {
          produced += PutUtf16(Valid(partial_, minimum_) ? partial_ : kReplacement, out + produced);
        }
        continue;
      }
      // Cut short: the character is lost, and this byte begins the next.
      need_ = 0;
      out[produced++] = static_cast<wchar_t>(kReplacement);
      continue;
    }
    ++used;
    if (!Lead(b, need_, partial_, minimum_)) {
      need_ = 0;
      out[produced++] = static_cast<wchar_t>(kReplacement);
    } else if (need_ == 0) {
      out[produced++] = static_cast<wchar_t>(b);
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
    if (IsSurrogate(c)) c = kReplacement;
    if (capacity - n < 5) return false;  // the longest character and the NUL
    n += EncodeUtf8(c, reinterpret_cast<std::uint8_t*>(out + n));
  }
  out[n] = '\0';
  return true;
}

}  // namespace tabrix::host::windows
