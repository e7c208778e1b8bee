#pragma once
// The 80-bit extended format of the floating-point unit, as a plain value.
// Both kinds of arithmetic (the unit and the software implementation) work
// on this representation, so a value can move between them bit for bit.

#include <cstdint>

namespace tabrix::arith {

// 1 sign bit, 15-bit exponent biased by 16383, 64-bit significand whose top
// bit is the explicit integer bit.
struct Extended80 {
  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;  // bit 15 sign, bits 0..14 biased exponent

  friend constexpr bool operator==(const Extended80&, const Extended80&) = default;
};

constexpr std::uint16_t kExponentBias = 16383;
constexpr std::uint16_t kExponentMask = 0x7FFF;
constexpr std::uint16_t kSignBit = 0x8000;

constexpr std::uint16_t ExponentOf(Extended80 x) { return x.signExponent & kExponentMask; }
constexpr bool IsNegative(Extended80 x) { return (x.signExponent & kSignBit) != 0; }

// Exception flags, at the bit positions of the unit's status and control
// words. A set of them is a std::uint16_t.
enum ExceptionFlag : std::uint16_t {
  kInvalid = 0x01,
  kDenormal = 0x02,
  kZeroDivide = 0x04,
  kOverflow = 0x08,
  kUnderflow = 0x10,
  kPrecision = 0x20,
};
constexpr std::uint16_t kAllExceptions = 0x3F;

}  // namespace tabrix::arith
