#pragma once

// The software arithmetic's two wide operations from 64-bit ones only: the
// whole product of two 64-bit numbers, and a 128-bit number divided by a
// 64-bit one. On x86-64 and AArch64 the processor multiplies to 128 bits
// itself; WebAssembly has nothing wider than 64 bits, where a product or a
// quotient of the compiler's 128-bit type is a call to a general routine
// for two 128-bit numbers. The forms here work on 32-bit halves instead, in
// place, and give the same results (tests/test_wide_halves.cpp holds them
// to the 128-bit type's).

#include <bit>
#include <cstdint>

namespace tabrix::arith::soft {

struct WideParts {
  std::uint64_t high;
  std::uint64_t low;
};

struct QuotientRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

constexpr std::uint64_t kLowHalf = 0xFFFFFFFF;

// a * b: four products of the halves, each below 2^64, and the carries of
// the middle column.
constexpr WideParts ProductByHalves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & kLowHalf;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & kLowHalf;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLowHalf) + (p10 & kLowHalf);
  return {(a1 * b1) + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
          (middle << 32) | (p00 & kLowHalf)};
}

// (high * 2^64 + low) / divisor and its remainder, for high < divisor (so
// that the quotient fits in 64 bits): the schoolbook division of a number
// of four 32-bit digits by one of two, with the divisor shifted up until
// its top bit is set, each quotient digit estimated from the top digits
// and corrected at most twice.
constexpr QuotientRemainder DivideByHalves(std::uint64_t high, std::uint64_t low,
                                           std::uint64_t divisor) {
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  const int shift = std::countl_zero(divisor);
  const std::uint64_t v = divisor << shift;
  const std::uint64_t v1 = v >> 32;
  const std::uint64_t v0 = v & kLowHalf;
  const std::uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  const std::uint64_t bottom = low << shift;
  const std::uint64_t u1 = bottom >> 32;
  const std::uint64_t u0 = bottom & kLowHalf;

  std::uint64_t q1 = top / v1;
  std::uint64_t rest = top - (q1 * v1);
  while (q1 >= kDigit || q1 * v0 > ((rest << 32) | u1)) {
    --q1;
    rest += v1;
    if (rest >= kDigit) break;
  }
  const std::uint64_t middle = ((top << 32) | u1) - (q1 * v);  // below v

  std::uint64_t q0 = middle / v1;
  rest = middle - (q0 * v1);
  while (q0 >= kDigit || q0 * v0 > ((rest << 32) | u0)) {
    --q0;
    rest += v1;
    if (rest >= kDigit) break;
  }
  const std::uint64_t remainder = (((middle << 32) | u0) - (q0 * v)) >> shift;
  return {(q1 << 32) | q0, remainder};
}

}  // namespace tabrix::arith::soft
