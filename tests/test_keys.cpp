// The key decoder over byte strings, without a terminal.

#include "runtime/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrix::runtime {
namespace {

// Feeds byte strings to the key decoder and compares the codes that come out, with calls standing
// in for the passing of time. A decoder is started once, then takes one byte per call, and each
// call either completes a key or reports that none is ready. Whole strings go through a helper
// with a fresh decoder, while tests that look at the state between bytes hold their own.
const TerminalEncoding kUtf8{};

// The key codes for the bytes fed in one run; `thenWait` ends it with the
// short wait running out.
std::vector<int> Keys(const std::string& bytes, LineFeed lineFeed = LineFeed::key,
                      bool thenWait = false) {
  KeyDecoder d;
  StartKeyDecoder(d, kUtf8, lineFeed);
  std::vector<int> keys;
  for (char b : bytes) {
    KeyEvent k = FeedKeyByte(d, static_cast<std::uint8_t>(b));
    // Bytes inside an unfinished sequence add nothing, so the three bytes of ESC [ A leave a
    // single 0.
    if (k.ready) keys.push_back(k.code);
  }
  if (thenWait) {
    // This adds 27 after a lone Esc, but nothing when a sequence such as ESC [ 12; is still open.
    KeyEvent k = EndKeyWait(d);
    if (k.ready) keys.push_back(k.code);
  }
  return keys;
}

using V = std::vector<int>;

TEST(KeyDecoder, BytesToKeyCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    V keys;
  };
  // A letter after a sequence shows that the decoder stopped at the right byte. The control-key
  // row passes its length, 8, because its last byte is zero and would otherwise end the string.
  // Octal escapes precede the letter a, since a hex escape would take it as another digit.
  const Case cases[] = {
      {"printable", "aZ~ ", {'a', 'Z', '~', ' '}},
      {"127 is Backspace", "\x7f", {8}},
      {"control keys as they are",
       std::string("\x01\x04\x06\x08\x09\x13\x1a\x00", 8),
       {1, 4, 6, 8, 9, 19, 26, 0}},
      {"CR and LF on a terminal", "\r\n", {13, 10}},
      {"cursor up", "\x1b[A", {0}},
      {"Ctrl-Right with parameters", "\x1b[1;5C", {0}},
      {"Delete, then a letter", "\x1b[3~x", {0, 'x'}},
      {"F5", "\x1b[15~", {0}},
      {"many parameters", "\x1b[1;2;3;4;5;6;7;8;9~", {0}},
      {"private parameters and an intermediate", "\x1b[?1;2$y", {0}},
      {"an intermediate before the parameters", "\x1b[ 12;40R", {0}},
      {"a cursor report that reached the keys", "\x1b[12;40Rx", {0, 'x'}},
      {"F1 in SS3 form", "\x1bOP", {0}},
      {"modified F1 in SS3 form", "\x1bO2Pq", {0, 'q'}},
      {"F1 of the Linux console", "\x1b[[Ab", {0, 'b'}},
      {"Alt-x", "\x1bxy", {0, 'y'}},
      {"Alt-Enter", "\x1b\r", {0}},
      {"Alt with a character of two bytes", "\x1b\xc3\xa1z", {0, 'z'}},
      {"Esc Esc: the first is the Esc key", "\x1b\x1b[B", {27, 0}},
      {"a cursor position report", "\x1b[24;80R", {0}},
      {"a sequence broken off by another", "\x1b[12\x1b[Ak", {0, 'k'}},
      {"a sequence broken off by a control key", "\x1b[12\x01", {1}},
      {"a-acute and the inverted question mark", "\xc3\xa1\xc2\xbf", {0xA0, 0xA8}},
      {"box drawing, three bytes", "\xe2\x94\x80", {0xC4}},
      {"overlong forms are no characters", "\301\241\340\201\241a", {'a'}},
      {"a surrogate is no character", "\355\240\200a", {'a'}},
      {"a stray continuation byte", "\241a", {'a'}},
      {"a character cut short", "\303a", {'a'}},
      {"a character cut short by Esc", "\xe2\x94\x1b[D", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, LoneEscWaitsAndThenIsTheEscKey) {
  KeyDecoder d;
  StartKeyDecoder(d, kUtf8, LineFeed::key);
  EXPECT_FALSE(AwaitsEscWait(d));
  EXPECT_FALSE(FeedKeyByte(d, 0x1b).ready);
  // One Esc byte may be the key itself or the start of a sequence, so only time can decide.
  EXPECT_TRUE(AwaitsEscWait(d));
  KeyEvent k = EndKeyWait(d);
  EXPECT_TRUE(k.ready);
  EXPECT_EQ(k.code, 27);
  EXPECT_FALSE(AwaitsEscWait(d));
  // Nothing pending: the end of a wait gives nothing.
  EXPECT_FALSE(EndKeyWait(d).ready);
  EXPECT_EQ(Keys("ab\x1b", LineFeed::key, true), (V{'a', 'b', 27}));
}

TEST(KeyDecoder, SequencesAndCharactersSplitAcrossReadsArePutTogether) {
  KeyDecoder d;
  StartKeyDecoder(d, kUtf8, LineFeed::key);
  // ESC [ arrives, the rest later: only a lone Esc ever waits with a limit.
  FeedKeyByte(d, 0x1b);
  FeedKeyByte(d, '[');
  EXPECT_FALSE(AwaitsEscWait(d));
  FeedKeyByte(d, '1');
  KeyEvent k = FeedKeyByte(d, '~');
  // Since 0 is also a key code, ready alone tells a key from no key.
  EXPECT_TRUE(k.ready);
  EXPECT_EQ(k.code, 0);
  // A character of three bytes, one byte per read.
  EXPECT_FALSE(FeedKeyByte(d, 0xe2).ready);
  EXPECT_FALSE(AwaitsEscWait(d));
  EXPECT_FALSE(FeedKeyByte(d, 0x96).ready);
  // E2 96 88 joins to U+2588, which comes out as the single code DB.
  k = FeedKeyByte(d, 0x88);
  EXPECT_TRUE(k.ready);
  EXPECT_EQ(k.code, 0xDB);
  // A sequence still open when the input ends is dropped, not shown.
  EXPECT_EQ(Keys("\x1b[12;", LineFeed::key, true), V{});
}

TEST(KeyDecoder, OnStreamsCrOrLfEndsALineAndCrLfIsOneEnd) {
  EXPECT_EQ(Keys("a\r\nb\nc\rd", LineFeed::endsLine), (V{'a', 13, 'b', 13, 'c', 13, 'd'}));
  // Seven bytes give six ends: two for the LFs, two for the first CRs, one for CR LF and one for
  // the last LF. Only an LF directly after a CR is swallowed.
  EXPECT_EQ(Keys("\n\n\r\r\r\n\n", LineFeed::endsLine), (V{13, 13, 13, 13, 13, 13}));
}

}  // namespace
}  // namespace tabrix::runtime
