/*
 * Splits a value into its upper part and low four bits, one hexadecimal digit each: 200 gives 12
 * and 8, so C8.
 */
#include "table/table_text.hpp"

#include "host/characters.hpp"
#include "table/sites.hpp"

namespace tabrix::table {

Str255 HexByte(runtime::RunTime& rt, std::int16_t value) {
  runtime::CheckStack(rt, sites::kHexByteStack, runtime::kHexByteStorage);
  Str255 s;
  s.length = 2;
  s.chars[0] = host::HexDigit(static_cast<unsigned>(value / 16));
  s.chars[1] = host::HexDigit(static_cast<unsigned>(value & 15));
  return s;
}

}  // namespace tabrix::table
