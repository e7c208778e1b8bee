// The texts of the dialogue and of the table file, and HexByte.

#include "table/table_text.hpp"

#include <gtest/gtest.h>

#include "runtime_fixture.hpp"

namespace tabrix::table {
namespace {

// The values sit where a digit changes form: 9 to 10 goes from figures to letters, 15 to 16
// carries into the high digit. 218 is 13 * 16 + 10, so "DA".
TEST(HexByte, TwoUpperCaseDigitsHighFirst) {
  testing::RuntimeFixture fx;
  struct Case {
    std::int16_t value;
    const char* digits;
  } cases[] = {{0, "00"},  {5, "05"},   {9, "09"},   {10, "0A"},  {15, "0F"},
               {16, "10"}, {128, "80"}, {218, "DA"}, {255, "FF"}, {171, "AB"}};
  for (const Case& c : cases) EXPECT_EQ(HexByte(fx.rt, c.value).view(), c.digits);
}

TEST(HexByte, MakesTheStackCheck) {
  testing::RuntimeFixture fx;
  // The value 1 converts without trouble elsewhere, so only the little stack room can end this
  // call.
  fx.host.stackRoom = 100;
  EXPECT_THROW(HexByte(fx.rt, 1), testing::ProcessEnded);
  // 17 is the length of the expected text; what follows the number is not compared.
  EXPECT_EQ(fx.host.DirectText().substr(0, 17), "Runtime error 202");
}

TEST(Literals, LengthsAndCodePage437Bytes) {
  struct Case {
    const Str255& text;
    std::size_t length;
  } cases[] = {
      {kAskName, 74},     {kNamePrompt, 13},    {kAskSteps, 24},     {kStepsPrompt, 12},
      {kFinished, 56},    {kNameIndent, 8},     {kHeaderTitle, 42},  {kHeaderCount, 23},
      {kHeaderScale, 25}, {kHeaderExample, 13}, {kHeaderValues, 67}, {kHeaderEnd, 2},
      {kRowStart, 12},    {kRowMarker, 26},     {kRowStep, 11},      {kFooterTitle, 36},
      {kFooterRule, 46},
  };
  // One byte per character: an accented letter stored as UTF-8 would take two and break the
  // length.
  for (const Case& c : cases) EXPECT_EQ(c.text.length, c.length) << c.text.view();
  EXPECT_EQ(kAskName.chars[28], 0xA0);  // v-a-acute-lido
  EXPECT_EQ(kNamePrompt.chars[0], 0xA8);
  EXPECT_EQ(kStepsPrompt.chars[0], 0xA8);
  // 0xA2 is o-acute; the searches from both ends pin its first and last places.
  EXPECT_EQ(kFinished.view().find('\xA2'), 8u);
  EXPECT_EQ(kFinished.view().rfind('\xA2'), 42u);
  EXPECT_EQ(kFooterRule.view(), "; " + std::string(44, '-'));
}

}  // namespace
}  // namespace tabrix::table
