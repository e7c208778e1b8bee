#include "table/table_text.hpp"

namespace tabrix::table {

namespace {

constexpr runtime::ErrorLocation kHexByteStackSite = runtime::Site(0x0012);
constexpr std::uint16_t kHexByteStorage = 0x0100;  // its string result

std::uint8_t Digit(int d) { return static_cast<std::uint8_t>(d < 10 ? 48 + d : 55 + d); }

}  // namespace

Str255 HexByte(runtime::RunTime& rt, std::int16_t value) {
  runtime::CheckStack(rt, kHexByteStackSite, kHexByteStorage);
  Str255 s;
  s.length = 2;
  s.chars[0] = Digit(value / 16);
  s.chars[1] = Digit(value & 15);
  return s;
}

}  // namespace tabrix::table
