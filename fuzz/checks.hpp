#pragma once
// What the fuzz targets share: the check that stops the run at a broken
// promise, the reader of the fuzzer's bytes, what a terminal may be sent as
// the glyph of a character, and well-formed UTF-8 by the standard's table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/cp437.hpp"

namespace tabrix::fuzz {

// A failed check is a crash, which libFuzzer reports with the input.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// The fuzzer's bytes, taken one at a time; past the end, zeros.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool Done() const { return at == size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint16_t Word() {
    std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
};

// The bytes a UTF-8 lead byte says its character takes: 0 for a byte that
// begins none (a continuation byte, C0, C1, F5 to FF).
inline std::size_t LeadLength(std::uint8_t b) {
  if (b < 0x80) return 1;
  if (b < 0xC2) return 0;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF5) return 4;
  return 0;
}

// The length of the UTF-8 character at the start of the n bytes when it is
// the shortest form of a printable code point that is the glyph of some
// code page 437 code; 0 for anything else (a control character, a
// malformed or overlong form, a surrogate, a character of no glyph).
inline std::size_t GlyphLength(const std::uint8_t* b, std::size_t n) {
  if (n == 0) return 0;
  std::size_t length = b[0] < 0x80             ? 1
                       : (b[0] & 0xE0) == 0xC0 ? 2
                       : (b[0] & 0xF0) == 0xE0 ? 3
                       : (b[0] & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || length > n) return 0;
  std::uint32_t cp = length == 1 ? b[0] : b[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b[i] & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (length > 1 && cp < kLeast[length]) return 0;
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  static const std::vector<bool> glyphs = [] {
    std::vector<bool> g(0x110000);
    for (int code = 0; code < 256; ++code)
      g[runtime::Cp437CodePoint(static_cast<std::uint8_t>(code))] = true;
    return g;
  }();
  return cp < glyphs.size() && glyphs[cp] ? length : 0;
}

// One character at the start of the n bytes when they begin with a
// well-formed UTF-8 character, by the standard's table of well-formed byte
// sequences (not by decoding and then refusing what came out): its length
// and code point; length 0 for anything else.
struct Utf8Char {
  std::size_t length;
  std::uint32_t codePoint;
};

inline Utf8Char WellFormedUtf8(const std::uint8_t* b, std::size_t n) {
  struct Row {
    std::uint8_t lead0, lead1;      // the first byte's range
    std::uint8_t second0, second1;  // the second byte's range
    std::size_t length;
  };
  constexpr Row kRows[] = {
      {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
      {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
      {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  if (n == 0) return {0, 0};
  if (b[0] < 0x80) return {1, b[0]};
  for (const Row& row : kRows) {
    if (b[0] < row.lead0 || b[0] > row.lead1) continue;
    if (n < row.length || b[1] < row.second0 || b[1] > row.second1) return {0, 0};
    for (std::size_t i = 2; i < row.length; ++i) {
      if (b[i] < 0x80 || b[i] > 0xBF) return {0, 0};
    }
    // The payload bits: 5, 4 or 3 of the first byte, 6 of each other one.
    std::uint32_t cp = b[0] & (row.length == 2 ? 0x1Fu : row.length == 3 ? 0x0Fu : 0x07u);
    for (std::size_t i = 1; i < row.length; ++i) cp = cp * 64 + (b[i] - 0x80u);
    return {row.length, cp};
  }
  return {0, 0};
}

// The UTF-8 bytes of a code point below 0x110000, appended to text.
template <typename Text>
void AppendUtf8(Text& text, std::uint32_t cp) {
  using Byte = typename Text::value_type;
  if (cp < 0x80) {
    text.push_back(static_cast<Byte>(cp));
  } else if (cp < 0x800) {
    text.push_back(static_cast<Byte>(0xC0 + cp / 64));
    text.push_back(static_cast<Byte>(0x80 + cp % 64));
  } else if (cp < 0x10000) {
    text.push_back(static_cast<Byte>(0xE0 + cp / 4096));
    text.push_back(static_cast<Byte>(0x80 + cp / 64 % 64));
    text.push_back(static_cast<Byte>(0x80 + cp % 64));
  } else {
    text.push_back(static_cast<Byte>(0xF0 + cp / 262144));
    text.push_back(static_cast<Byte>(0x80 + cp / 4096 % 64));
    text.push_back(static_cast<Byte>(0x80 + cp / 64 % 64));
    text.push_back(static_cast<Byte>(0x80 + cp % 64));
  }
}

}  // namespace tabrix::fuzz
