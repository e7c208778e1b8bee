#pragma once
// The screen model: ScreenPut over the screen's size and cursor, turned
// into the bytes a terminal is sent.
//
// Every byte the console ever sends to a terminal, in one place:
//
//   glyph text   the code page 437 glyph of a character, in the terminal's
//                encoding (control codes and 127 included: 1 is a face)
//   BEL  0x07    the bell
//   BS   0x08    one column left; never sent in column 0
//   CR   0x0D    to column 0
//   LF   0x0A    one row down, the same column (raw mode adds no CR); on
//                the bottom row the terminal scrolls
//
// Nothing else: no colours (the terminal's own are the text colours), no
// clearing, no cursor addressing. Where the cursor stands is the host's
// question to its terminal (Terminal::CursorPosition), asked at start and
// after a resize or a stop, never while output waits to be sent.
//
// The wrap is made here, at once: after a character lands in the last
// column the model sends CR LF itself. A terminal leaves its cursor in the
// last column with a wrap pending; CR then LF is right on every terminal
// whether the wrap was pending or not, and a character in the bottom-right
// cell scrolls the screen at once, as the model says.

#include <cstddef>
#include <cstdint>

#include "host/characters.hpp"
#include "runtime/cp437.hpp"

namespace tabrix::runtime {

using host::kBackspace;
using host::kBell;
using host::kCarriageReturn;
using host::kLineFeed;

constexpr std::uint16_t kDefaultColumns = 80;
constexpr std::uint16_t kDefaultRows = 25;

// The most bytes one ScreenPut adds: a glyph and the wrap's CR LF.
constexpr std::size_t kMaxPutBytes = kMaxCharBytes + 2;
// Room for the bytes of a whole console buffer (128 characters) at once,
// so that one batch of output is one write.
constexpr std::size_t kScreenBatch = 1024;

struct Screen {
  const TerminalEncoding* encoding;
  std::uint16_t width;   // columns, at least 1
  std::uint16_t height;  // rows, at least 1
  std::uint16_t column;  // 0 .. width - 1
  std::uint16_t row;     // 0 .. height - 1
  std::uint16_t count;   // bytes in out not yet sent
  std::uint8_t out[kScreenBatch];
};

// Sets the screen up for the encoding (which must outlive it): a size of 0
// is the default 80 x 25, and the cursor is clamped into the size.
void StartScreen(Screen& s, const TerminalEncoding& e, std::uint16_t width, std::uint16_t height,
                 std::uint16_t column, std::uint16_t row);

// A new size (0: the default), with the cursor clamped into it. Nothing is
// sent: the terminal has already laid its screen out anew.
void ResizeScreen(Screen& s, std::uint16_t width, std::uint16_t height);

// Places the cursor where the terminal reported it, clamped into the size.
void PlaceScreenCursor(Screen& s, std::uint16_t column, std::uint16_t row);

// True while out has room for one more ScreenPut.
bool ScreenHasRoom(const Screen& s);

// Shows the code by the rules of the screen: appends its bytes to out and
// moves the cursor. Needs ScreenHasRoom.
void ScreenPut(Screen& s, std::uint8_t code);

// The bytes in out have been sent.
void ScreenSent(Screen& s);

}  // namespace tabrix::runtime
