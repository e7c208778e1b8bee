// The cursor position report cut out of the keys that come with it.

#include "host/cursor_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tabrix::host {
namespace {

TEST(CutCursorReport, KeepsTheKeysAroundItInOrder) {
  struct Case {
    std::string bytes;
    bool found;
    std::string left;
    int row, column;  // from 0
  };
  const Case cases[] = {
      {"ab\x1b[5;10Rcd", true, "abcd", 4, 9},
      {"\x1b[1;1R", true, "", 0, 0},
      {"\x1b[A\x1b[3;4R\x1b[B", true, "\x1b[A\x1b[B", 2, 3},
      {"\x1b\x1b[3;4Rx", true, "\x1bx", 2, 3},  // a lone Esc typed before it stays
      {"\xc3\xa1\x1b[7;2R", true, "\xc3\xa1", 6, 1},
      {"abc", false, "abc", 0, 0},
      {"ab\x1b[5;1", false, "ab\x1b[5;1", 0, 0},  // not all of it yet
      {"\x1b[?5;1R", false, "\x1b[?5;1R", 0, 0},
      {"\x1b[1;2;3R", false, "\x1b[1;2;3R", 0, 0},
      {"\x1b[5R", false, "\x1b[5R", 0, 0},
      {"\x1b[;5R", false, "\x1b[;5R", 0, 0},
  };
  for (const Case& c : cases) {
    std::string b = c.bytes;
    std::size_t n = b.size();
    ScreenCell at{};
    bool found = CutCursorReport(reinterpret_cast<std::uint8_t*>(b.data()), n, at);
    EXPECT_EQ(found, c.found) << c.bytes;
    EXPECT_EQ(b.substr(0, n), c.left) << c.bytes;
    EXPECT_EQ(at.row, c.row) << c.bytes;
    EXPECT_EQ(at.column, c.column) << c.bytes;
  }
}

}  // namespace
}  // namespace tabrix::host
