#include "runtime/keys.hpp"

#include <cstring>

namespace tabrix::runtime {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kDel = 0x7F;

KeyEvent Key(std::uint8_t code) {
  KeyEvent e;
  e.ready = true;
  e.code = code;
  return e;
}

constexpr KeyEvent kNoKey{};

// The number of bytes of a UTF-8 character by its first byte; 0 for a byte
// that cannot begin one.
std::uint8_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of a whole UTF-8 character, or -1 for an overlong form or
// a surrogate, which no encoder sends for a real character.
long Utf8CodePoint(const std::uint8_t* b, std::size_t n) {
  std::uint32_t cp = b[0] & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) cp = cp << 6 | (b[i] & 0x3Fu);
  static constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return static_cast<long>(cp);
}

KeyEvent CharacterKey(KeyDecoder& d, int code) {
  bool alt = d.alt;
  d.state = KeyState::ground;
  d.count = 0;
  d.alt = false;
  if (alt) return Key(0);
  if (code < 0) return kNoKey;  // a character code page 437 does not hold
  return Key(static_cast<std::uint8_t>(code));
}

// The first byte of a character of the terminal's encoding (0x80 and up).
KeyEvent BeginCharacter(KeyDecoder& d, std::uint8_t byte) {
  d.bytes[0] = byte;
  d.count = 1;
  if (!d.encoding->table) {
    d.need = Utf8Length(byte);
    if (d.need == 0) return CharacterKey(d, -1);
    d.state = KeyState::character;
    return kNoKey;
  }
  int m = MatchTableChar(*d.encoding, d.bytes, 1);
  if (m == -2) {
    d.state = KeyState::character;
    return kNoKey;
  }
  return CharacterKey(d, m);
}

KeyEvent Ground(KeyDecoder& d, std::uint8_t byte) {
  bool afterCr = d.afterCr;
  d.afterCr = byte == kCr;
  if (byte == kEsc) {
    d.state = KeyState::escape;
    return kNoKey;
  }
  if (byte == kDel) return Key(kKeyBackspace);
  if (byte == kLf && d.lineFeed == LineFeed::endsLine) {
    return afterCr ? kNoKey : Key(kKeyEnter);
  }
  if (byte < 0x80) return Key(byte);
  d.alt = false;
  return BeginCharacter(d, byte);
}

// A byte that cannot belong to the sequence under way: the sequence gives
// no key, and the byte starts afresh.
KeyEvent BreakOff(KeyDecoder& d, std::uint8_t byte) {
  d.state = KeyState::ground;
  d.count = 0;
  d.alt = false;
  return Ground(d, byte);
}

KeyEvent Escape(KeyDecoder& d, std::uint8_t byte) {
  if (byte == kEsc) return Key(kKeyEsc);  // the state stays: a new sequence begins
  if (byte == '[') {
    d.state = KeyState::csi;
    d.csiLength = 0;
    d.paramCount = 0;
    d.plainParams = true;
    d.params[0] = d.params[1] = 0;
    return kNoKey;
  }
  if (byte == 'O') {
    d.state = KeyState::ss3;
    return kNoKey;
  }
  if (byte >= 0x80) {
    d.alt = true;
    return BeginCharacter(d, byte);
  }
  d.state = KeyState::ground;
  return Key(0);
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one sequence's states
KeyEvent Csi(KeyDecoder& d, std::uint8_t byte) {
  bool first = d.csiLength == 0;
  if (d.csiLength < 255) ++d.csiLength;
  if (byte >= 0x30 && byte <= 0x3F) {
    if (d.paramCount == 0) d.paramCount = 1;
    if (byte >= '0' && byte <= '9') {
      if (d.paramCount <= 2) {
        std::uint16_t& p = d.params[d.paramCount - 1];
        std::uint32_t v = p * 10u + (byte - '0');
        p = static_cast<std::uint16_t>(v < 65535 ? v : 65535);
      }
    } else if (byte == ';') {
      if (d.paramCount < 255) ++d.paramCount;
    } else {
      d.plainParams = false;  // a private marker or a sub-parameter
    }
    return kNoKey;
  }
  if (first && byte == '[') {
    d.state = KeyState::csiBracket;
    return kNoKey;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    d.plainParams = false;
    return kNoKey;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    d.state = KeyState::ground;
    KeyEvent e = Key(0);
    if (byte == 'R' && d.plainParams && d.paramCount == 2) {
      e.cursorReport = true;
      e.row = d.params[0];
      e.column = d.params[1];
    }
    return e;
  }
  return BreakOff(d, byte);
}

KeyEvent Ss3(KeyDecoder& d, std::uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3F) return kNoKey;  // a modifier before the key
  if (byte >= 0x20 && byte <= 0x7E) {
    d.state = KeyState::ground;
    return Key(0);
  }
  return BreakOff(d, byte);
}

KeyEvent Character(KeyDecoder& d, std::uint8_t byte) {
  if (!d.encoding->table) {
    if (byte < 0x80 || byte > 0xBF) return BreakOff(d, byte);
    d.bytes[d.count++] = byte;
    if (d.count < d.need) return kNoKey;
    long cp = Utf8CodePoint(d.bytes, d.count);
    return CharacterKey(d, cp < 0 ? -1 : Cp437FromCodePoint(static_cast<std::uint32_t>(cp)));
  }
  d.bytes[d.count++] = byte;
  int m = MatchTableChar(*d.encoding, d.bytes, d.count);
  if (m == -2 && d.count < kMaxCharBytes) return kNoKey;
  if (m >= 0) return CharacterKey(d, m);
  return BreakOff(d, byte);
}

}  // namespace

void StartKeyDecoder(KeyDecoder& d, const TerminalEncoding& e, LineFeed lineFeed) {
  d = KeyDecoder{};
  d.encoding = &e;
  d.lineFeed = lineFeed;
}

void ResetKeyDecoder(KeyDecoder& d) {
  const TerminalEncoding* e = d.encoding;
  LineFeed lineFeed = d.lineFeed;
  d = KeyDecoder{};
  d.encoding = e;
  d.lineFeed = lineFeed;
}

KeyEvent FeedKeyByte(KeyDecoder& d, std::uint8_t byte) {
  switch (d.state) {
    case KeyState::ground:
      return Ground(d, byte);
    case KeyState::escape:
      return Escape(d, byte);
    case KeyState::csi:
      return Csi(d, byte);
    case KeyState::csiBracket:
      if (byte < 0x20 || byte >= 0x7F) return BreakOff(d, byte);
      d.state = KeyState::ground;
      return Key(0);
    case KeyState::ss3:
      return Ss3(d, byte);
    case KeyState::character:
      return Character(d, byte);
  }
  return kNoKey;
}

bool AwaitsEscWait(const KeyDecoder& d) { return d.state == KeyState::escape; }

KeyEvent EndKeyWait(KeyDecoder& d) {
  bool lone = d.state == KeyState::escape;
  ResetKeyDecoder(d);
  return lone ? Key(kKeyEsc) : kNoKey;
}

bool CutCursorReport(const TerminalEncoding& e, std::uint8_t* bytes, std::size_t& n,
                     std::uint16_t& row, std::uint16_t& column) {
  KeyDecoder d;
  StartKeyDecoder(d, e, LineFeed::key);
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Every sequence begins with its ESC, and an ESC always begins one.
    if (bytes[i] == kEsc) start = i;
    KeyEvent k = FeedKeyByte(d, bytes[i]);
    if (k.cursorReport) {
      row = k.row;
      column = k.column;
      std::memmove(bytes + start, bytes + i + 1, n - i - 1);
      n -= i + 1 - start;
      return true;
    }
  }
  return false;
}

}  // namespace tabrix::runtime
