#include "runtime/keys.hpp"

#include <cstring>

#include "host/characters.hpp"

namespace tabrix::runtime {

namespace {

constexpr std::uint8_t kEsc = host::kEscape;
constexpr std::uint8_t kCr = host::kCarriageReturn;
constexpr std::uint8_t kLf = host::kLineFeed;
constexpr std::uint8_t kDel = host::kDelete;

KeyEvent Key(std::uint8_t code) {
  KeyEvent e;
  // Code 0 is a real key, so only this flag tells a key from none.
  e.ready = true;
  e.code = code;
  return e;
}

constexpr KeyEvent kNoKey{};

KeyEvent CharacterKey(KeyDecoder& d, int code) {
  // Read before the reset below clears it: Alt with a character gives 0 even when the character
  // has no code.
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
  if (!d.encoding->table) {
    if (host::FeedUtf8(d.utf8, byte).kind != host::Utf8Step::Kind::pending) {
      return CharacterKey(d, -1);
    }
    d.state = KeyState::character;
    return kNoKey;
  }
  d.bytes[0] = byte;
  d.count = 1;
  int m = MatchTableChar(*d.encoding, d.bytes, 1);
  if (m == -2) {
    d.state = KeyState::character;
    return kNoKey;
  }
  return CharacterKey(d, m);
}

KeyEvent Ground(KeyDecoder& d, std::uint8_t byte) {
  // Kept before the update, so that only an LF directly behind a CR is swallowed: CR LF gives one
  // Enter, CR LF LF two.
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

// The parameters and intermediates are taken without their values: a
// sequence is one key without a character, whatever it says. (The cursor
// report is cut out of the keys by the host before they come here.)
KeyEvent Csi(KeyDecoder& d, std::uint8_t byte) {
  bool first = d.csiLength == 0;
  if (d.csiLength < 255) ++d.csiLength;
  if (byte >= 0x30 && byte <= 0x3F) return kNoKey;  // parameters
  if (first && byte == '[') {
    d.state = KeyState::csiBracket;
    return kNoKey;
  }
  if (byte >= 0x20 && byte <= 0x2F) return kNoKey;  // intermediates
  if (byte >= 0x40 && byte <= 0x7E) {
    d.state = KeyState::ground;
    return Key(0);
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
    host::Utf8Step step = host::FeedUtf8(d.utf8, byte);
    switch (step.kind) {
      case host::Utf8Step::Kind::pending:
        return kNoKey;
      case host::Utf8Step::Kind::character:
        return CharacterKey(d, Cp437FromCodePoint(step.codePoint));
      case host::Utf8Step::Kind::invalid:
        return CharacterKey(d, -1);
      case host::Utf8Step::Kind::cutShort:
        break;
    }
    return BreakOff(d, byte);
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
  // Encoding and line feed rule are settings, not pending input, so they are carried over the
  // clearing.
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

// Only this state is ambiguous between a key and a beginning; NextKey waits without limit in the
// others.
bool AwaitsEscWait(const KeyDecoder& d) { return d.state == KeyState::escape; }

KeyEvent EndKeyWait(KeyDecoder& d) {
  // Taken first, since the reset puts the state back to ground.
  bool lone = d.state == KeyState::escape;
  ResetKeyDecoder(d);
  return lone ? Key(kKeyEsc) : kNoKey;
}

}  // namespace tabrix::runtime
