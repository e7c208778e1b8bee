// Code page 437 glyphs in the terminal's encoding, and back.

#include "runtime/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_host.hpp"
#include "runtime/keys.hpp"

namespace tabrix::runtime {
namespace {

std::string Glyph(const TerminalEncoding& e, std::uint8_t code) {
  std::uint8_t out[kMaxCharBytes];
  std::size_t n = EncodeGlyph(e, code, out);
  return {reinterpret_cast<const char*>(out), n};
}

// The codes a decoder gives for the bytes, with a lone Esc at the end
// taken as the Esc key.
std::string Typed(const TerminalEncoding& e, const std::string& bytes) {
  KeyDecoder d;
  StartKeyDecoder(d, e, LineFeed::key);
  std::string keys;
  for (char b : bytes) {
    KeyEvent k = FeedKeyByte(d, static_cast<std::uint8_t>(b));
    if (k.ready) keys += static_cast<char>(k.code);
  }
  return keys;
}

TEST(Cp437, GlyphsInUtf8) {
  const TerminalEncoding utf8{};
  struct Case {
    std::uint8_t code;
    const char* bytes;
  };
  const Case cases[] = {
      {'A', "A"},       {0x00, " "},      {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0D, "\u266A"},
      {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xA0, "\u00E1"}, {0xA2, "\u00F3"},
      {0xA4, "\u00F1"}, {0xA8, "\u00BF"}, {0x9E, "\u20A7"}, {0xC5, "\u253C"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"}, {0xE6, "\u00B5"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Glyph(utf8, c.code), c.bytes) << int{c.code};
}

TEST(Cp437, EveryHighCodeGoesToUtf8AndComesBackAsTyped) {
  const TerminalEncoding utf8{};
  for (int code = 128; code < 256; ++code) {
    std::string bytes = Glyph(utf8, static_cast<std::uint8_t>(code));
    ASSERT_GE(bytes.size(), 2u) << code;
    EXPECT_EQ(Typed(utf8, bytes), std::string(1, static_cast<char>(code))) << code;
  }
  for (int code = 32; code < 256; ++code) {
    EXPECT_EQ(Cp437FromCodePoint(Cp437CodePoint(static_cast<std::uint8_t>(code))), code);
  }
}

TEST(Cp437, TypedCharactersWithoutACodeAreIgnored) {
  const TerminalEncoding utf8{};
  // The euro sign, a CJK character, an emoji, and the glyphs of control
  // codes (a face, a note), which only their control keys produce.
  EXPECT_EQ(Typed(utf8, "a\u20ACb\u4E2Dc\U0001F600d\u263Ae\u266Af"), "abcdef");
  EXPECT_EQ(Cp437FromCodePoint(0x263A), -1);
  EXPECT_EQ(Cp437FromCodePoint(0x0000), -1);
  // What keyboards send for a few glyphs under other code points.
  EXPECT_EQ(Cp437FromCodePoint(0x03B2), 0xE1);
  EXPECT_EQ(Cp437FromCodePoint(0x03BC), 0xE6);
}

TEST(Cp437, FileNamesInUtf8) {
  const std::uint8_t name[] = {'a', 0xA4, 'o', '.', 'i', 'n', 'c'};
  char out[32];
  EXPECT_EQ(Cp437ToUtf8(name, sizeof name, out, sizeof out), 8u);
  EXPECT_STREQ(out, "a\xC3\xB1o.inc");
  // Too little room: cut before the character that does not fit whole.
  EXPECT_EQ(Cp437ToUtf8(name, sizeof name, out, 3), 1u);
  EXPECT_STREQ(out, "a");
  EXPECT_EQ(Cp437ToUtf8(name, sizeof name, out, 4), 3u);
  EXPECT_STREQ(out, "a\xC3\xB1");
  // A NUL among the bytes ends the name.
  const std::uint8_t withNul[] = {'x', 0, 'y'};
  EXPECT_EQ(Cp437ToUtf8(withNul, sizeof withNul, out, sizeof out), 1u);
  EXPECT_STREQ(out, "x");
  out[0] = 'z';
  EXPECT_EQ(Cp437ToUtf8(name, sizeof name, out, 0), 0u);
  EXPECT_EQ(out[0], 'z');
}

// A terminal whose encoding is not UTF-8: one byte for a-acute, two for
// n-tilde, none for the smiling face.
TEST(Cp437, AnEncodingOfTheTerminalsOwnBytes) {
  testing::FakeTerminal term;
  term.table = {{0x20, " "}, {'a', "a"}, {0xE1, "\xE1"}, {0xF1, "\x8E\x91"}};
  TerminalEncoding e{};
  StartEncoding(e, term);
  ASSERT_TRUE(e.table);
  EXPECT_EQ(Glyph(e, 0xA0), "\xE1");
  EXPECT_EQ(Glyph(e, 0xA4), "\x8E\x91");
  EXPECT_EQ(Glyph(e, 0x01), "?");  // shown as one cell all the same
  const std::uint8_t two[] = {0x8E, 0x91};
  EXPECT_EQ(MatchTableChar(e, two, 1), -2);
  EXPECT_EQ(MatchTableChar(e, two, 2), 0xA4);
  const std::uint8_t none[] = {0x8F};
  EXPECT_EQ(MatchTableChar(e, none, 1), -1);
  // Typed: the two bytes put together; a broken pair drops its first byte
  // and the second starts afresh.
  EXPECT_EQ(Typed(e, "\341\216\221a\216a\217"), "\240\244aa");
}

}  // namespace
}  // namespace tabrix::runtime
