#pragma once
// Str255: a length-prefixed string of 0 to 255 single-byte characters of
// code page 437. Literals of the system are written as Str255 values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabrix::runtime {

struct Str255 {
  std::uint8_t length = 0;
  std::uint8_t chars[255] = {};

  std::string_view view() const {
    return {reinterpret_cast<const char*>(chars), length};  // NOLINT: bytes as text
  }
  constexpr bool empty() const { return length == 0; }
};

// A Str255 from text, cut at 255 characters.
constexpr Str255 MakeStr255(std::string_view text) {
  Str255 s;
  s.length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
  for (std::size_t i = 0; i < s.length; ++i) s.chars[i] = static_cast<std::uint8_t>(text[i]);
  return s;
}

}  // namespace tabrix::runtime
