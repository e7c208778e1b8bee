#pragma once
// UTF-8 at the seam, UTF-16 for the Win32 calls: the two conversions the
// host makes, into buffers the caller owns, without allocating.

#include <cstddef>
#include <cstdint>

#include "host/characters.hpp"

namespace tabrix::host::windows {

// Converts the NUL-terminated UTF-8 text into out, NUL-terminated. Returns
// false, with out unusable, when the text is not valid UTF-8 (an overlong
// form, a surrogate, a stray or missing continuation byte) or does not fit
// in capacity units with its NUL.
bool Utf8ToUtf16(const char* text, wchar_t* out, std::size_t capacity);

// A stream of UTF-8 bytes cut anywhere, turned into UTF-16 piece by piece:
// a character split between two calls is completed by the second one.
// Bytes that cannot be decoded become U+FFFD: one for each byte that begins
// no character, and one for each character cut short by a byte that cannot
// go on with it (that byte then begins the next) or whole but not
// well-formed (overlong, a surrogate, past U+10FFFF).
class Utf8Stream {
 public:
  // Decodes as much of data as it can into out (at most capacity units,
  // capacity at least 2) and says how many bytes it used; the bytes of a
  // character still incomplete at the end are used and kept.
  std::size_t Decode(const std::uint8_t* data, std::size_t count, wchar_t* out,
                     std::size_t capacity, std::size_t& produced);

 private:
  Utf8Decoder decoder_;
};

// Converts count UTF-16 units into out as UTF-8 with a NUL after it. A
// surrogate pair is one character; a lone surrogate becomes U+FFFD. Returns
// false, writing nothing past capacity bytes (none at all when capacity is
// 0), when the text and its NUL do not fit.
bool Utf16ToUtf8(const wchar_t* text, std::size_t count, char* out, std::size_t capacity);

}  // namespace tabrix::host::windows
