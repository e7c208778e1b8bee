#pragma once
// The key decoder: the bytes a terminal sends, turned into the console's
// key codes, one byte at a time and without a terminal.
//
// Key codes are those of code page 437: a key that produces a character
// gives its code (1 to 255), a key that produces none gives 0.
//
//   bytes                                   key
//   0x20..0x7E                              the same code
//   0x7F (what most Backspace keys send)    8, Backspace
//   0x0D                                    13, Enter
//   0x0A                                    10 (Ctrl-J, Ctrl-Enter); on streams
//                                           a line end like 13, CR LF one end
//   other 0x00..0x1F                        the same code (Ctrl-A 1, Tab 9, ...)
//   a character of the terminal's encoding  its code page 437 code, 128..255
//                                           (or 127); no code: no key
//   ESC [ params intermediates final        0: cursor, editing, function keys,
//                                           the cursor position report
//   ESC [ [ x                               0: function keys of the Linux console
//   ESC O params x                          0: keys sent in SS3 form
//   ESC x, x any other byte or character    0: Alt with a key
//   ESC ESC                                 27 for the first, and the second
//                                           begins a sequence of its own
//   ESC and nothing within kEscWaitMs       27, Esc
//
// A sequence broken off by a byte that cannot belong to it gives no key, and
// that byte is taken as the start of what comes next.

#include <cstddef>
#include <cstdint>

#include "host/characters.hpp"
#include "runtime/cp437.hpp"

namespace tabrix::runtime {

// The key codes the decoder gives and the line editor acts on by name.
constexpr std::uint8_t kKeyBackspace = host::kBackspace;
constexpr std::uint8_t kKeyEnter = host::kCarriageReturn;
constexpr std::uint8_t kKeyEsc = host::kEscape;

// How long a lone Esc waits for the rest of a sequence before it is the Esc
// key: long enough for a sequence split over a slow line, short enough that
// the key does not feel late.
constexpr int kEscWaitMs = 40;

// What a line feed byte is.
enum class LineFeed : std::uint8_t {
  key,       // a key of its own, code 10
  endsLine,  // Enter, as CR is; a CR LF pair is one Enter
};

enum class KeyState : std::uint8_t { ground, escape, csi, csiBracket, ss3, character };

struct KeyDecoder {
  const TerminalEncoding* encoding;
  LineFeed lineFeed;
  KeyState state;
  bool afterCr;        // the last byte was a CR (for LineFeed::endsLine)
  bool alt;            // the character being put together came after ESC
  std::uint8_t count;  // bytes held of a character of a table encoding
  std::uint8_t bytes[kMaxCharBytes];
  host::Utf8Decoder utf8;  // the UTF-8 character held
  std::uint8_t csiLength;  // bytes after ESC [
};

struct KeyEvent {
  bool ready = false;     // a key is complete
  std::uint8_t code = 0;  // its code
};

// Sets the decoder up for the encoding, which must outlive it, with
// nothing pending.
void StartKeyDecoder(KeyDecoder& d, const TerminalEncoding& e, LineFeed lineFeed);

// Forgets every byte that is not yet a key.
void ResetKeyDecoder(KeyDecoder& d);

// Takes one byte; at most one key completes with it.
KeyEvent FeedKeyByte(KeyDecoder& d, std::uint8_t byte);

// True when the bytes so far end in a lone Esc: the caller waits at most
// kEscWaitMs for more before calling EndKeyWait.
bool AwaitsEscWait(const KeyDecoder& d);

// Nothing more came (the short wait ran out, or the input ended): a lone
// Esc becomes the Esc key, and any other unfinished sequence is dropped.
KeyEvent EndKeyWait(KeyDecoder& d);

}  // namespace tabrix::runtime
