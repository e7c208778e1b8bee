/*
 * Each character becomes bytes appended to out, while column and row follow the terminal's cursor.
 * Nothing is written to the terminal here: the caller checks ScreenHasRoom before each ScreenPut,
 * sends the first count bytes itself, then calls ScreenSent.
 */
#include "runtime/screen.hpp"

namespace tabrix::runtime {

namespace {

// No bounds check: ScreenHasRoom must have held before the ScreenPut.
void Emit(Screen& s, std::uint8_t byte) { s.out[s.count++] = byte; }

void LineFeedDown(Screen& s) {
  Emit(s, kLineFeed);
  // On the bottom row the terminal scrolls and the cursor stays there.
  if (s.row + 1 < s.height) ++s.row;
}

// size must not be 0, or the result is 65535; ResizeScreen replaces zero sizes first.
std::uint16_t Clamp(std::uint16_t value, std::uint16_t size) {
  return value < size ? value : static_cast<std::uint16_t>(size - 1);
}

}  // namespace

void StartScreen(Screen& s, const TerminalEncoding& e, std::uint16_t width, std::uint16_t height,
                 std::uint16_t column, std::uint16_t row) {
  s.encoding = &e;
  s.count = 0;
  // Stored unclamped; ResizeScreen clamps both once the size is set.
  s.column = column;
  s.row = row;
  ResizeScreen(s, width, height);
}

void ResizeScreen(Screen& s, std::uint16_t width, std::uint16_t height) {
  s.width = width != 0 ? width : kDefaultColumns;
  s.height = height != 0 ? height : kDefaultRows;
  PlaceScreenCursor(s, s.column, s.row);
}

void PlaceScreenCursor(Screen& s, std::uint16_t column, std::uint16_t row) {
  s.column = Clamp(column, s.width);
  s.row = Clamp(row, s.height);
}

bool ScreenHasRoom(const Screen& s) { return s.count + kMaxPutBytes <= kScreenBatch; }

void ScreenPut(Screen& s, std::uint8_t code) {
  switch (code) {
    case kBell:
      Emit(s, kBell);
      return;
    case kBackspace:
      if (s.column > 0) {
        Emit(s, kBackspace);
        --s.column;
      }
      return;
    case kCarriageReturn:
      Emit(s, kCarriageReturn);
      s.column = 0;
      return;
    case kLineFeed:
      LineFeedDown(s);
      return;
    default:
      break;
  }
  s.count = static_cast<std::uint16_t>(s.count + EncodeGlyph(*s.encoding, code, s.out + s.count));
  // At width 80, a glyph in column 79 makes 80 and wraps.
  if (++s.column < s.width) return;
  s.column = 0;
  Emit(s, kCarriageReturn);
  LineFeedDown(s);
}

// Drops the whole batch, so all count bytes must be out.
void ScreenSent(Screen& s) { s.count = 0; }

}  // namespace tabrix::runtime
