#pragma once
// The characters every layer speaks of, defined once: the control codes
// that the console, the files and the terminals share, the upper-case
// hexadecimal digits, and UTF-8, the encoding in which text crosses the
// seam (file names, the console's text when the terminal takes UTF-8).

#include <cstddef>
#include <cstdint>

namespace tabrix::host {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 0x7F;

// The code of a letter's key held with Ctrl: Ctrl-A is 1, Ctrl-C (the
// interrupt key) 3, Ctrl-Z 26.
constexpr std::uint8_t ControlCode(char letter) { return static_cast<std::uint8_t>(letter & 0x1F); }
constexpr std::uint8_t kCtrlC = ControlCode('C');  // the interrupt key, typed as a key

// The digit of a value 0 to 15, upper case.
constexpr std::uint8_t HexDigit(unsigned value) {
  return static_cast<std::uint8_t>(value < 10 ? '0' + value : 'A' + (value - 10));
}

// The most bytes one character takes in UTF-8.
constexpr std::size_t kMaxUtf8Bytes = 4;

// Writes the UTF-8 bytes of a code point (below 0x110000) to out, which has
// room for kMaxUtf8Bytes, and returns their number.
constexpr std::size_t EncodeUtf8(std::uint32_t cp, std::uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<std::uint8_t>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | cp >> 6);
    out[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | cp >> 12);
    out[1] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | cp >> 18);
  out[1] = static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
  return 4;
}

// The number of bytes of a UTF-8 character by its first byte; 0 for a byte
// that cannot begin one.
constexpr std::size_t Utf8Length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of the n bytes of one whole UTF-8 character (n from its
// first byte, the others 0x80 to 0xBF), or -1 for an overlong form, a
// surrogate or a value past 0x10FFFF, which no encoder sends.
constexpr long Utf8CodePoint(const std::uint8_t* b, std::size_t n) {
  if (n == 1) return b[0];
  std::uint32_t cp = b[0] & (0x7Fu >> n);
  for (std::size_t i = 1; i < n; ++i) cp = cp << 6 | (b[i] & 0x3Fu);
  constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return static_cast<long>(cp);
}

// UTF-8 decoded a byte at a time, from a stream that may be cut anywhere:
// the one decoder of the keys, the console's text and the file names.
struct Utf8Decoder {
  std::uint8_t bytes[kMaxUtf8Bytes] = {};  // the character being put together
  std::uint8_t have = 0;                   // its bytes so far; 0: none begun
  std::uint8_t need = 0;                   // the bytes it takes
};

// What one byte did to the decoder.
struct Utf8Step {
  enum class Kind : std::uint8_t {
    pending,    // a character is begun or goes on
    character,  // one is whole: codePoint
    invalid,    // no character: a byte that cannot begin one, or a whole
                // sequence that is no character (Utf8CodePoint's -1)
    cutShort,   // the character under way is lost, and the byte, which is
                // not taken, is to be given again as the start of the next
  };
  Kind kind = Kind::pending;
  std::uint32_t codePoint = 0;
};

// Takes one byte into the decoder.
constexpr Utf8Step FeedUtf8(Utf8Decoder& d, std::uint8_t byte) {
  using Kind = Utf8Step::Kind;
  if (d.have > 0) {
    if ((byte & 0xC0) != 0x80) {
      d.have = 0;
      return {Kind::cutShort, 0};
    }
    d.bytes[d.have++] = byte;
    if (d.have < d.need) return {Kind::pending, 0};
    d.have = 0;
    long cp = Utf8CodePoint(d.bytes, d.need);
    if (cp < 0) return {Kind::invalid, 0};
    return {Kind::character, static_cast<std::uint32_t>(cp)};
  }
  std::size_t length = Utf8Length(byte);
  if (length == 0) return {Kind::invalid, 0};
  if (length == 1) return {Kind::character, byte};
  d.bytes[0] = byte;
  d.have = 1;
  d.need = static_cast<std::uint8_t>(length);
  return {Kind::pending, 0};
}

}  // namespace tabrix::host
