#pragma once
// The line editor: one typed line, key by key, as a state machine over key
// codes. It knows nothing of terminals: it changes the line's buffer and
// hands its echo, code by code, to whoever shows it.
//
//   key                     action
//   32..255  a character    appended and echoed; ignored when the line is full
//   8  Backspace, 19 Ctrl-S erase one character
//   27 Esc, 1 Ctrl-A        erase characters until the line is empty
//   4  Ctrl-D               recall one character
//   6  Ctrl-F               recall characters until none is left
//   13 Enter                end the line
//   every other code < 32   ignored, without echo (0, Tab, 3, 10, 26 ...)
//
// Erased bytes stay in the buffer, and so do the bytes of longer earlier
// lines behind the last line end: recall brings them back, up to the CR
// that ended the previous line or up to recallEnd.

#include <cstdint>

namespace tabrix::runtime {

// The most characters of a line; the buffer's last two bytes take its CR LF.
constexpr std::uint16_t kLineMax = 126;
constexpr std::uint16_t kLineBufferSize = kLineMax + 2;

// Shows the echo of the editor, one code at a time, as ScreenPut does.
class Echo {
 public:
  virtual ~Echo() = default;
  virtual void Put(std::uint8_t code) = 0;
};

struct LineEditor {
  std::uint8_t* buffer;     // kLineBufferSize bytes, kept from line to line
  std::uint16_t n;          // characters in the line so far
  std::uint16_t recallEnd;  // bytes below this index may be recalled
};

// Begins a line in the buffer; recallEnd is the end of the previous line
// (0 before the first).
void StartLine(LineEditor& ed, std::uint8_t* buffer, std::uint16_t recallEnd);

// Acts on one key. Returns true when Enter ended the line: the CR LF has
// been echoed and stored behind the n characters, so the line takes n + 2
// bytes.
bool EditLineKey(LineEditor& ed, std::uint8_t key, Echo& echo);

}  // namespace tabrix::runtime
