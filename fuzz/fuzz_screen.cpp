// The screen model over arbitrary sizes, cursors and codes, against a model
// of its own: after every operation the cursor is on the screen, and every
// ScreenPut sends what a terminal needs for the cursor to be where the
// model says, and nothing else.
//
// The input: the width, height, column and row to start with (two bytes
// each, little end first; a size of 0 is the default), then operations,
// one byte each: a code to put, or, after the byte 0xFF, a resize (four
// bytes) or a cursor report (four bytes) by the byte that follows.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "checks.hpp"
#include "runtime/cp437.hpp"
#include "runtime/screen.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;
using tabrix::runtime::Screen;

// Where the cursor must be: the same rules, kept apart from the model.
struct Cursor {
  unsigned width;
  unsigned height;
  unsigned column;
  unsigned row;

  void Size(std::uint16_t w, std::uint16_t h) {
    width = w == 0 ? 80 : w;
    height = h == 0 ? 25 : h;
    Place(column, row);
  }
  void Place(unsigned c, unsigned r) {
    column = c < width ? c : width - 1;
    row = r < height ? r : height - 1;
  }
};

void CheckOn(const Screen& s, const Cursor& want) {
  Check(s.width == want.width && s.height == want.height);
  Check(s.column == want.column && s.row == want.row);
  Check(s.column < s.width && s.row < s.height);
}

// The bytes one put must send, and the cursor after it.
std::size_t Expected(const tabrix::runtime::TerminalEncoding& e, Cursor& c, std::uint8_t code,
                     std::uint8_t* out) {
  std::size_t n = 0;
  auto down = [&] {
    out[n++] = '\n';
    if (c.row + 1 < c.height) ++c.row;
  };
  switch (code) {
    case 7:
      out[n++] = 7;
      return n;
    case 8:
      if (c.column > 0) {
        out[n++] = 8;
        --c.column;
      }
      return n;
    case 13:
      out[n++] = 13;
      c.column = 0;
      return n;
    case 10:
      down();
      return n;
    default:
      break;
  }
  n = tabrix::runtime::EncodeGlyph(e, code, out);
  Check(tabrix::fuzz::GlyphLength(out, n) == n);  // one printable character
  if (++c.column == c.width) {
    c.column = 0;
    out[n++] = 13;
    down();
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  static const tabrix::runtime::TerminalEncoding utf8{};
  static Screen s;
  std::uint16_t width = in.Word();
  std::uint16_t height = in.Word();
  std::uint16_t column = in.Word();
  std::uint16_t row = in.Word();
  tabrix::runtime::StartScreen(s, utf8, width, height, column, row);
  Cursor want{0, 0, column, row};
  want.Size(width, height);
  CheckOn(s, want);
  Check(s.count == 0);

  while (!in.Done()) {
    std::uint8_t op = in.Byte();
    if (op == 0xFF && !in.Done()) {
      std::uint8_t which = in.Byte();
      std::uint16_t a = in.Word();
      std::uint16_t b = in.Word();
      if (which & 1) {
        tabrix::runtime::ResizeScreen(s, a, b);
        want.Size(a, b);
      } else {
        tabrix::runtime::PlaceScreenCursor(s, a, b);
        want.Place(a, b);
      }
      CheckOn(s, want);
      continue;
    }
    if (!tabrix::runtime::ScreenHasRoom(s)) tabrix::runtime::ScreenSent(s);
    Check(tabrix::runtime::ScreenHasRoom(s));
    std::uint8_t expected[tabrix::runtime::kMaxPutBytes];
    std::size_t n = Expected(utf8, want, op, expected);
    std::size_t before = s.count;
    tabrix::runtime::ScreenPut(s, op);
    Check(s.count == before + n && s.count <= tabrix::runtime::kScreenBatch);
    Check(std::memcmp(s.out + before, expected, n) == 0);
    CheckOn(s, want);
  }
  return 0;
}
