// Reading text and numbers from an input channel.

#include "runtime/text_read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_fixture.hpp"

namespace tabrix::runtime {
namespace {

using testing::RuntimeFixture;

// An input channel whose refills deliver the given lines one at a time, as
// the console's line editor does; after the last one, nothing.
struct LineSource {
  // The transfer operation is a plain static function with no place for a test's own data, so the
  // source is shared static state. Whatever a test leaves here stays until the next one sets it
  // again.
  static inline std::vector<std::string> lines;
  static inline std::size_t next = 0;
  static inline int refills = 0;

  static std::uint16_t Refill(RunTime&, TextFile& f) {
    ++refills;
    f.pos = 0;
    f.end = 0;
    // The end of the input is told by an empty buffer, pos and end both 0, with status 0; it is
    // not an error.
    if (next == lines.size()) return 0;
    const std::string& line = lines[next++];
    for (char c : line) f.data[f.end++] = static_cast<std::uint8_t>(c);
    return 0;
  }
  static std::uint16_t Nothing(RunTime&, TextFile&) { return 0; }
};

class TextReadTest : public ::testing::Test, public RuntimeFixture {
 protected:
  TextFile in{};

  // Restarts the source and sets up the channel again, but leaves rt.ioStatus alone, so an error
  // from an earlier read still holds after it.
  void Lines(std::vector<std::string> lines) {
    LineSource::lines = std::move(lines);
    LineSource::next = 0;
    LineSource::refills = 0;
    AssignText(in, Str255{});
    in.mode = ModeInput;
    in.transferOp = LineSource::Refill;
    in.flushOp = LineSource::Nothing;
    in.closeOp = LineSource::Nothing;
  }
};

TEST_F(TextReadTest, ReadTextTakesTheLineWithoutItsEnd) {
  Lines({"  TABLA.INC  \r\n", "next\r\n"});
  Str255 s;
  ReadText(rt, in, s, 255);
  EXPECT_EQ(s.view(), "  TABLA.INC  ");
  // 2 blanks, 9 letters and 2 blanks make 13, the index of the CR; taking CR and LF then gives 15.
  EXPECT_EQ(in.pos, 13);
  ReadLineEnd(rt, in);
  EXPECT_EQ(in.pos, 15);
  EXPECT_EQ(LineSource::refills, 1);  // the line end never waits for a line
  EXPECT_EQ(rt.ioStatus, 0);
}

TEST_F(TextReadTest, ReadTextStopsAtTheMaximumAndAtByte26) {
  Lines({"abcdef\r\n"});
  Str255 s;
  ReadText(rt, in, s, 4);
  EXPECT_EQ(s.view(), "abcd");
  Lines(
      {"ab\x1A"
       "cd\r\n"});
  ReadText(rt, in, s, 255);
  EXPECT_EQ(s.view(), "ab");
  ReadLineEnd(rt, in);
  EXPECT_EQ(in.pos, 2);  // in front of the 26, which no read consumes
  EXPECT_EQ(ReadInteger(rt, in), 0);
  EXPECT_EQ(rt.ioStatus, 0);
}

TEST_F(TextReadTest, EmptyLineGivesAnEmptyName) {
  Lines({"\r\n"});
  // The old text shows that the string is emptied even when the line has no characters.
  Str255 s = MakeStr255("old");
  ReadText(rt, in, s, 255);
  EXPECT_TRUE(s.empty());
}

// Each case is one typed line at the step prompt.
TEST_F(TextReadTest, ReadIntegerByTheNumberRules) {
  // Decimal values must fit the signed range, while hexadecimal digits fill a 32-bit pattern:
  // $FFFFFFFF is -1, and the minus sign before it turns that into 1. A refused word gives 0 with
  // status 106.
  struct Case {
    std::string line;
    std::int32_t value;
    std::int16_t status;
  } cases[] = {
      {"5", 5, 0},
      {"  12  ", 12, 0},
      {"+7", 7, 0},
      {"-3", -3, 0},
      {"$1F", 31, 0},
      {"$1f", 31, 0},
      {"-$10", -16, 0},
      {"12 34", 12, 0},
      {"\t9", 9, 0},
      {"99999", 99999, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"2147483648", 0, 106},
      {"-2147483649", 0, 106},
      {"$FFFFFFFF", -1, 0},
      {"$80000000", INT32_MIN, 0},
      {"-$80000000", INT32_MIN, 0},
      {"-$FFFFFFFF", 1, 0},
      {"$000000001", 1, 0},
      {"$100000000", 0, 106},
      {"000000000000000000000000000000"
       "12"
       "abc",
       12, 0},  // only 32 bytes are taken
      {std::string(32, '0') + "7", 0, 0},
      {"12abc", 0, 106},
      {"12$", 0, 106},
      {"1e3", 0, 106},
      {"1.5", 0, 106},
      {"1,000", 0, 106},
      {"abc", 0, 106},
      {"+", 0, 106},
      {"-", 0, 106},
      {"$", 0, 106},
      {"+-1", 0, 106},
      {"--1", 0, 106},
      {"$-1", 0, 106},
      {"0x1F", 0, 106},
      {"\x7F", 0, 106},
      {"\xA4", 0, 106},
      {"\x1A"
       "5",
       0, 0},  // byte 26 ends the input before any word
      {"7\x1A", 7, 0},
  };
  for (const Case& c : cases) {
    // A run-time for each case: a status of 106 left by one case would keep the next from reading.
    RuntimeFixture fresh;
    LineSource::lines = {c.line + "\r\n"};
    LineSource::next = 0;
    // A new channel too, so that what a case leaves unread, such as the 34 of "12 34", is not
    // taken as the next number.
    TextFile t{};
    AssignText(t, Str255{});
    t.mode = ModeInput;
    t.transferOp = LineSource::Refill;
    t.flushOp = LineSource::Nothing;
    EXPECT_EQ(ReadInteger(fresh.rt, t), c.value) << c.line;
    EXPECT_EQ(fresh.rt.ioStatus, c.status) << c.line;
  }
}

TEST_F(TextReadTest, EmptyAndBlankLinesAreSkippedBeforeTheNumber) {
  Lines({"\r\n", "    \r\n", "  42 rest\r\n", "unused\r\n"});
  EXPECT_EQ(ReadInteger(rt, in), 42);
  // One refill for the empty line, one for the blank line and one for the line with 42.
  EXPECT_EQ(LineSource::refills, 3);
  ReadLineEnd(rt, in);  // drops " rest" and the line end
  EXPECT_EQ(in.pos, in.end);
  EXPECT_EQ(LineSource::refills, 3);
}

TEST_F(TextReadTest, WordLongerThan32IsCutAndTheRestLeftForTheLineEnd) {
  Lines({std::string(30, '0') + "12abc\r\n"});
  // 30 zeros and "12" fill the 32 bytes, so the letters after them are never judged and the status
  // stays 0.
  EXPECT_EQ(ReadInteger(rt, in), 12);
  EXPECT_EQ(in.pos, 32);
  ReadLineEnd(rt, in);
  EXPECT_EQ(in.pos, in.end);
}

TEST_F(TextReadTest, InvalidNumberLeavesTheLineEndUnread) {
  Lines({"abc\r\n"});
  EXPECT_EQ(ReadInteger(rt, in), 0);
  EXPECT_EQ(rt.ioStatus, 106);
  std::uint16_t pos = in.pos;
  ReadLineEnd(rt, in);
  // The pending 106 makes ReadLineEnd do nothing, so the position stays where the failed read left
  // it.
  EXPECT_EQ(in.pos, pos);
}

TEST_F(TextReadTest, ExhaustedInputIsNoError) {
  Lines({});
  Str255 s;
  ReadText(rt, in, s, 255);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(ReadInteger(rt, in), 0);
  ReadLineEnd(rt, in);
  EXPECT_EQ(rt.ioStatus, 0);
  EXPECT_EQ(LineSource::refills, 3);  // each read asks again
  // A word cut by the end of the input still counts.
  Lines({"  12"});
  // The line has no end of its own; the refill that brings nothing ends the word.
  EXPECT_EQ(ReadInteger(rt, in), 12);
  EXPECT_EQ(rt.ioStatus, 0);
}

TEST_F(TextReadTest, LineEndSplitAcrossRefills) {
  // The LF opening the second refill completes the CR closing the first, and must not count as
  // another line.
  Lines({"ab\r", "\nnext\r\n"});
  Str255 s;
  ReadText(rt, in, s, 255);
  ReadLineEnd(rt, in);
  ReadText(rt, in, s, 255);
  EXPECT_EQ(s.view(), "next");
}

TEST_F(TextReadTest, ReadsGuardTheDirection) {
  Lines({"5\r\n"});
  in.mode = ModeOutput;
  EXPECT_EQ(ReadInteger(rt, in), 0);
  EXPECT_EQ(rt.ioStatus, kErrorNotOpenForInput);
  // With IoStatus set nothing is read, whatever the channel.
  in.mode = ModeInput;
  // The status from the refused read is still set, although the mode is right again.
  Str255 s = MakeStr255("keep");
  ReadText(rt, in, s, 255);
  EXPECT_TRUE(s.empty());
  // Covers both reads: neither the wrong mode nor the pending status asked the source for a line.
  EXPECT_EQ(LineSource::refills, 0);
}

}  // namespace
}  // namespace tabrix::runtime
