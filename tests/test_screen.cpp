// The screen model: the exact bytes a terminal is sent for ScreenPut, and
// where the cursor goes.

#include "runtime/screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tabrix::runtime {
namespace {

const TerminalEncoding kUtf8{};

struct ScreenTest : ::testing::Test {
  Screen s{};

  void Start(std::uint16_t w, std::uint16_t h, std::uint16_t column, std::uint16_t row) {
    StartScreen(s, kUtf8, w, h, column, row);
  }

  // Puts the codes and returns the bytes they produced.
  std::string Put(const std::string& codes) {
    for (char c : codes) ScreenPut(s, static_cast<std::uint8_t>(c));
    std::string sent(reinterpret_cast<const char*>(s.out), s.count);
    ScreenSent(s);
    return sent;
  }

  void ExpectCursor(int column, int row) {
    EXPECT_EQ(s.column, column);
    EXPECT_EQ(s.row, row);
  }
};

TEST_F(ScreenTest, CharactersMoveRightAndTheWrapComesAtOnce) {
  Start(10, 5, 0, 0);
  EXPECT_EQ(Put("abc"), "abc");
  ExpectCursor(3, 0);
  // The tenth character lands in the last column: CR LF follow it at once.
  EXPECT_EQ(Put("defghij"), "defghij\r\n");
  ExpectCursor(0, 1);
  EXPECT_EQ(Put("k"), "k");
  ExpectCursor(1, 1);
}

TEST_F(ScreenTest, ExactlyWCharactersAndALineEndLeaveAnEmptyRow) {
  Start(10, 5, 0, 0);
  EXPECT_EQ(Put("0123456789\r\n"), "0123456789\r\n\r\n");
  ExpectCursor(0, 2);
}

TEST_F(ScreenTest, TheBottomRowScrolls) {
  Start(80, 25, 5, 24);
  EXPECT_EQ(Put("\n"), "\n");  // the terminal scrolls; the column stays
  ExpectCursor(5, 24);
  // A character in the bottom-right cell scrolls at once.
  Start(80, 25, 79, 24);
  EXPECT_EQ(Put("x"), "x\r\n");
  ExpectCursor(0, 24);
  Start(80, 25, 3, 10);
  EXPECT_EQ(Put("\n"), "\n");
  ExpectCursor(3, 11);
}

TEST_F(ScreenTest, BackspaceStopsAtColumnZeroAndTheBellDoesNotMove) {
  Start(80, 25, 2, 3);
  EXPECT_EQ(Put("\b"), "\b");
  ExpectCursor(1, 3);
  EXPECT_EQ(Put("\b\b\b"), "\b");
  ExpectCursor(0, 3);
  EXPECT_EQ(Put("\a"), "\a");
  ExpectCursor(0, 3);
  EXPECT_EQ(Put("ab\r"), "ab\r");
  ExpectCursor(0, 3);
}

TEST_F(ScreenTest, AnEraseInColumnZeroBlanksItAndLeavesTheRowAbove) {
  Start(10, 5, 0, 1);  // just wrapped from the row above
  EXPECT_EQ(Put("\b \b"), " \b");
  ExpectCursor(0, 1);
}

TEST_F(ScreenTest, ControlCodesAreShownAsTheirGlyphs) {
  Start(80, 25, 0, 0);
  EXPECT_EQ(Put(std::string("\x01\x02\x03\x09\x0c\x1b\x7f", 7)),
            "\u263A\u263B\u2665\u25CB\u2640\u2190\u2302");
  EXPECT_EQ(Put(std::string(1, '\0')), " ");
  ExpectCursor(8, 0);
  EXPECT_EQ(Put("\xa8\xa0\xa2"), "\u00BF\u00E1\u00F3");
}

TEST_F(ScreenTest, NoRawControlByteEverReachesTheTerminal) {
  for (int code = 0; code < 256; ++code) {
    Start(80, 25, 40, 10);
    std::string sent = Put(std::string(1, static_cast<char>(code)));
    for (char b : sent) {
      auto byte = static_cast<std::uint8_t>(b);
      bool allowed = byte >= 0x20 && byte != 0x7F;
      if (code == 7 || code == 8 || code == 10 || code == 13) allowed = byte == code;
      EXPECT_TRUE(allowed) << "code " << code << " sent " << int{byte};
    }
    EXPECT_FALSE(sent.empty()) << code;
  }
}

TEST_F(ScreenTest, SizesAndCursorsAreClampedIntoTheScreen) {
  Start(0, 0, 200, 100);  // a terminal that tells no size
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.height, 25);
  ExpectCursor(79, 24);
  Start(80, 25, 70, 20);
  ResizeScreen(s, 40, 10);
  ExpectCursor(39, 9);
  EXPECT_EQ(Put("x"), "x\r\n");  // the new last column wraps
  PlaceScreenCursor(s, 5, 500);
  ExpectCursor(5, 9);
}

TEST_F(ScreenTest, AGlyphTheTerminalCannotShowIsOneQuestionMark) {
  TerminalEncoding ascii{};
  ascii.table = true;
  ascii.chars[std::uint8_t{'a'}] = {1, {'a'}};
  StartScreen(s, ascii, 80, 25, 0, 0);
  EXPECT_EQ(Put("a\xa0\x01"), "a??");
  ExpectCursor(3, 0);
}

TEST_F(ScreenTest, AWholeBufferOfWideGlyphsFitsOneBatch) {
  Start(80, 25, 0, 0);
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(ScreenHasRoom(s));
    ScreenPut(s, 0xC5);  // three bytes each
  }
  EXPECT_EQ(s.count, 128 * 3 + 2);  // and the wrap after the 80th
}

}  // namespace
}  // namespace tabrix::runtime
