// The cursor position report cut out of the keys that come with it.

#include "host/cursor_report.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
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
      {"\x1b[65535;65535R", true, "", 65534, 65534},
      {"\x1b[65536;1R", false, "\x1b[65536;1R", 0, 0},  // beyond any row: not a report
      {"\x1b[1;4294967297R", false, "\x1b[1;4294967297R", 0, 0},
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

// A terminal whose reads for the wait come from a script: each step is the
// bytes one read gives, or a read that ends the wait (woken). Every read
// takes 30 ms of its clock.
class ScriptedTerminal final : public Terminal {
 public:
  std::deque<std::string> reads;  // "!" ends the wait
  std::string written;
  std::uint32_t clock = 0;

  static std::ptrdiff_t Read(void* context, std::uint8_t* data, std::size_t capacity, int) {
    auto& t = *static_cast<ScriptedTerminal*>(context);
    t.clock += 30;
    if (t.reads.empty()) return 0;
    std::string step = t.reads.front();
    t.reads.pop_front();
    if (step == "!") return -1;
    std::size_t n = std::min(capacity, step.size());
    std::memcpy(data, step.data(), n);
    return static_cast<std::ptrdiff_t>(n);
  }

  TerminalKind Open() override { return TerminalKind::screen; }
  void Close() override {}
  TerminalSize Size() override { return {}; }
  std::optional<ScreenCell> CursorPosition() override { return std::nullopt; }
  unsigned TakeEvents() override { return 0; }
  KeyRead ReadKeys(std::uint8_t*, std::size_t, int) override { return {}; }
  void Write(const std::uint8_t* data, std::size_t count) override {
    written.append(reinterpret_cast<const char*>(data), count);
  }
  void DiscardTypeAhead() override {}
  std::uint32_t Milliseconds() override { return clock; }
  TextEncoding Encoding(const std::uint32_t*, std::size_t, EncodedChar*) override {
    return TextEncoding::utf8;
  }
};

// Everything the reads after the wait hand over, a few bytes at a time.
std::string Held(CursorReply& reply) {
  std::string keys;
  std::uint8_t chunk[3];
  while (std::size_t n = reply.TakeHeld(chunk, sizeof chunk)) {
    keys.append(reinterpret_cast<const char*>(chunk), n);
  }
  return keys;
}

TEST(CursorReply, AsksWaitsAndHoldsTheKeysThatCameWithTheAnswer) {
  struct Case {
    const char* label;
    std::deque<std::string> reads;
    bool answered;
    std::string held;
  };
  const Case cases[] = {
      {"the answer alone", {"\x1b[3;7R"}, true, ""},
      {"keys on both sides, in pieces", {"ab\x1b[3", ";7Rc", "d"}, true, "abc"},
      {"the wait is woken", {"ab", "!", "\x1b[3;7R"}, false, "ab"},
      {"no answer in its time", {"x"}, false, "x"},
  };
  for (const Case& c : cases) {
    ScriptedTerminal t;
    t.reads = c.reads;
    CursorReply reply;
    std::optional<ScreenCell> at = reply.Ask(t, {&t, ScriptedTerminal::Read}, kCursorReplyWaitMs);
    EXPECT_EQ(t.written, "\x1b[6n") << c.label;
    ASSERT_EQ(at.has_value(), c.answered) << c.label;
    if (at) {
      EXPECT_EQ(at->row, 2) << c.label;
      EXPECT_EQ(at->column, 6) << c.label;
    }
    EXPECT_EQ(Held(reply), c.held) << c.label;
  }
}

TEST(CursorReply, KeysHeldFromAnEarlierWaitComeFirstAndDiscardDropsThem) {
  ScriptedTerminal t;
  CursorReply reply;
  t.reads = {"ab"};
  EXPECT_FALSE(reply.Ask(t, {&t, ScriptedTerminal::Read}, kCursorReplyWaitMs));
  std::uint8_t one = 0;
  ASSERT_EQ(reply.TakeHeld(&one, 1), 1U);  // 'a' handed out, 'b' still held
  t.reads = {"c\x1b[1;1Rd"};
  EXPECT_TRUE(reply.Ask(t, {&t, ScriptedTerminal::Read}, kCursorReplyWaitMs));
  EXPECT_EQ(Held(reply), "bcd");
  t.reads = {"xy"};
  reply.Ask(t, {&t, ScriptedTerminal::Read}, kCursorReplyWaitMs);
  reply.Discard();
  EXPECT_EQ(Held(reply), "");
}

}  // namespace
}  // namespace tabrix::host
