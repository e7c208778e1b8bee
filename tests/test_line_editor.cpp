// The line editor over key codes, its echo recorded.

#include "runtime/line_editor.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tabrix::runtime {
namespace {

struct RecordedEcho final : Echo {
  std::string codes;
  void Put(std::uint8_t code) override { codes += static_cast<char>(code); }
};

constexpr char kEsc = 27, kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kCtrlS = 19;
const std::string kErase = "\b \b";

struct LineEditorTest : ::testing::Test {
  std::uint8_t buffer[kLineBufferSize];
  LineEditor ed{};
  RecordedEcho echo;
  bool ended = false;

  LineEditorTest() { std::memset(buffer, 0xEE, sizeof buffer); }

  // Starts a line behind the previous one, as the console does: recallEnd
  // is where the previous line ended (0 before the first).
  void Begin(std::uint16_t recallEnd = 0) {
    StartLine(ed, buffer, recallEnd);
    echo.codes.clear();
    ended = false;
  }

  // Feeds the keys; returns their echo.
  std::string Type(const std::string& keys) {
    std::size_t from = echo.codes.size();
    for (char k : keys) {
      EXPECT_FALSE(ended) << "a key after Enter";
      ended = EditLineKey(ed, static_cast<std::uint8_t>(k), echo);
    }
    return echo.codes.substr(from);
  }

  // A whole earlier line, typed and ended; returns the next line's recallEnd.
  std::uint16_t Previous(const std::string& text) {
    Begin(0);
    Type(text + "\r");
    EXPECT_TRUE(ended);
    return static_cast<std::uint16_t>(ed.n + 2);
  }

  std::string Line() const { return {reinterpret_cast<const char*>(buffer), ed.n}; }
};

TEST_F(LineEditorTest, EnterEchoesAndStoresTheLineEnd) {
  Begin();
  EXPECT_EQ(Type("ab"), "ab");
  EXPECT_FALSE(ended);
  EXPECT_EQ(Type("\r"), "\r\n");
  EXPECT_TRUE(ended);
  EXPECT_EQ(ed.n, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 4), "ab\r\n");
}

TEST_F(LineEditorTest, RecallFillsInWhatThePreviousLineHad) {
  Begin(Previous("hello"));
  EXPECT_EQ(Type("J"), "J");
  EXPECT_EQ(Type(std::string(1, kCtrlF)), "ello");
  EXPECT_EQ(Line(), "Jello");
  // Nothing more: the previous line's CR stops it.
  EXPECT_EQ(Type(std::string(1, kCtrlF) + kCtrlD), "");

  Begin(Previous("hello"));
  EXPECT_EQ(Type(std::string{kCtrlD, kCtrlD}), "he");
  EXPECT_EQ(Line(), "he");
}

TEST_F(LineEditorTest, ErasedCharactersCanBeRecalled) {
  Begin();
  EXPECT_EQ(Type("abc"), "abc");
  EXPECT_EQ(Type(std::string(1, kEsc)), kErase + kErase + kErase);
  EXPECT_EQ(ed.n, 0);
  EXPECT_EQ(Type(std::string(1, kCtrlF)), "abc");
  EXPECT_EQ(Line(), "abc");
  EXPECT_EQ(Type(std::string{'\b', kCtrlS}), kErase + kErase);
  EXPECT_EQ(Type(std::string(1, kCtrlD)), "b");
  EXPECT_EQ(Line(), "ab");
}

TEST_F(LineEditorTest, RecallEndFollowsTheLongestTyping) {
  // Typed beyond the previous line, then erased: recall reaches it all.
  Begin(Previous("ab"));
  Type("wxyz12");
  EXPECT_EQ(ed.recallEnd, 6);
  Type(std::string(1, kCtrlA));
  EXPECT_EQ(Type(std::string(1, kCtrlF)), "wxyz12");
  // A longer earlier line lies behind a shorter one's CR: not recalled.
  Previous("abcdef");
  Begin(Previous("hi"));
  EXPECT_EQ(Type(std::string(1, kCtrlF)), "hi");
  // Before the first line nothing can be recalled.
  std::memset(buffer, 'q', sizeof buffer);
  Begin(0);
  EXPECT_EQ(Type(std::string{kCtrlF, kCtrlD}), "");
}

TEST_F(LineEditorTest, TheLineTakesAtMost126Characters) {
  Begin();
  EXPECT_EQ(Type(std::string(130, 'x')), std::string(126, 'x'));
  EXPECT_EQ(ed.n, 126);
  EXPECT_EQ(Type("\b"), kErase);
  EXPECT_EQ(Type("yz"), "y");
  EXPECT_EQ(Type("\r"), "\r\n");
  EXPECT_TRUE(ended);
  EXPECT_EQ(buffer[125], 'y');
  EXPECT_EQ(buffer[126], '\r');
  EXPECT_EQ(buffer[127], '\n');
  // The next line can recall all 126 and no further.
  Begin(128);
  EXPECT_EQ(Type(std::string(1, kCtrlF)).size(), 126u);
}

TEST_F(LineEditorTest, ErasingAnEmptyLineEchoesNothing) {
  Begin(Previous("abc"));
  EXPECT_EQ(Type(std::string{'\b', kCtrlS, kEsc, kCtrlA}), "");
  EXPECT_EQ(ed.n, 0);
}

TEST_F(LineEditorTest, OtherControlKeysAreIgnoredWithoutEcho) {
  Begin(Previous("abc"));
  Type("x");
  // Keys without a character, Ctrl-B, the break key, Tab, Ctrl-Enter,
  // Ctrl-Z, and the rest below 32 that edit nothing.
  const std::string ignored{0, 2, 3, 5, 7, 9, 10, 11, 12, 14, 20, 25, 26, 28, 31};
  EXPECT_EQ(Type(ignored), "");
  EXPECT_FALSE(ended);
  EXPECT_EQ(Line(), "x");
  EXPECT_EQ(ed.recallEnd, 5);
  EXPECT_EQ(buffer[1], 'b');
}

TEST_F(LineEditorTest, CharactersOfTheWholeCodePageAreTyped) {
  Begin();
  EXPECT_EQ(Type("\xa8\xa0\x7f\xff"), "\xa8\xa0\x7f\xff");
  EXPECT_EQ(Line(), "\xa8\xa0\x7f\xff");
}

}  // namespace
}  // namespace tabrix::runtime
