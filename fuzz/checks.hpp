#pragma once
// What the fuzz targets share: the check that stops the run at a broken
// promise, the reader of the fuzzer's bytes, and what a terminal may be
// sent as the glyph of a character.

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

}  // namespace tabrix::fuzz
