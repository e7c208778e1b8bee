// The 6-byte real: the two conversions at their edges.

#include "arith/real6.hpp"

#include <gtest/gtest.h>

namespace tabrix::arith {
namespace {

// Hand-worked patterns pin down StoreReal6, which rounds an extended to a 40-bit significand, and
// LoadReal6, which widens the six bytes again. The two exponents differ by 16254, so 1 has 0x3FFF
// in the extended and 0x81 in byte 0. The last test chains the two and expects the bytes back.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Byte 0 is the exponent; the fraction runs from its low bits in b1 up to b5, whose top bit is the
// sign. So -1.5 ends in 0xC0: 0x80 for the sign and 0x40 for the half.
Real6 R(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
        std::uint8_t b5) {
  return Real6{{b0, b1, b2, b3, b4, b5}};
}

// Keeping 40 of 64 bits drops 24, so bit 23 alone decides the rounding. A carry may raise the
// exponent byte, as for 1 - 2^-41, but it does not rescue a value whose exponent byte would be 0:
// all ones at 16254 still stores zero.
TEST(StoreReal6, RoundsHalfAwayFromZeroOnTheFirstDroppedBit) {
  struct Case {
    const char* what;
    Extended80 x;
    Real6 expected;
  } cases[] = {
      {"0.5", {kTop, 0x3FFE}, R(0x80, 0, 0, 0, 0, 0)},
      {"1", {kTop, 0x3FFF}, R(0x81, 0, 0, 0, 0, 0)},
      {"1.5", {kTop | kTop >> 1, 0x3FFF}, R(0x81, 0, 0, 0, 0, 0x40)},
      {"-1.5", {kTop | kTop >> 1, 0xBFFF}, R(0x81, 0, 0, 0, 0, 0xC0)},
      {"2", {kTop, 0x4000}, R(0x82, 0, 0, 0, 0, 0)},
      {"127.5", {0xFF00000000000000, 0x4005}, R(0x87, 0, 0, 0, 0, 0x7F)},
      {"255", {0xFF00000000000000, 0x4006}, R(0x88, 0, 0, 0, 0, 0x7F)},
      {"1 - 2^-64", {~std::uint64_t{0}, 0x3FFE}, R(0x81, 0, 0, 0, 0, 0)},
      {"1 + 2^-63", {kTop | 1, 0x3FFF}, R(0x81, 0, 0, 0, 0, 0)},
      {"1 + 2^-40, half-way", {kTop | std::uint64_t{1} << 23, 0x3FFF}, R(0x81, 1, 0, 0, 0, 0)},
      {"just below 1 + 2^-40",
       {kTop | ((std::uint64_t{1} << 23) - 1), 0x3FFF},
       R(0x81, 0, 0, 0, 0, 0)},
      {"1 - 2^-41", {0xFFFFFFFFFF800000, 0x3FFE}, R(0x81, 0, 0, 0, 0, 0)},
      {"just below 1 - 2^-41", {0xFFFFFFFFFF7FFFFF, 0x3FFE}, R(0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
      {"2^-128, the smallest", {kTop, 16255}, R(0x01, 0, 0, 0, 0, 0)},
      {"below 2^-128", {~std::uint64_t{0}, 16254}, R(0, 0, 0, 0, 0, 0)},
      {"negative below 2^-128", {kTop, 0x8000 | 100}, R(0, 0, 0, 0, 0, 0)},
      {"+0", {0, 0}, R(0, 0, 0, 0, 0, 0)},
      {"-0", {0, 0x8000}, R(0, 0, 0, 0, 0, 0)},
      {"a denormal", {1, 0}, R(0, 0, 0, 0, 0, 0)},
      {"the largest, (2 - 2^-39) 2^126",
       {0xFFFFFFFFFF000000, 16509},
       R(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F)},
  };
  for (const Case& c : cases) {
    // The nines expose a byte the store leaves unwritten, above all where zeros are expected.
    Real6 r = R(9, 9, 9, 9, 9, 9);
    EXPECT_TRUE(StoreReal6(c.x, r)) << c.what;
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

TEST(StoreReal6, OutOfRangeFromTwoToThe127) {
  Extended80 cases[] = {
      {kTop, 16510},                 // 2^127
      {0xFFFFFFFFFF800000, 16509},   // rounds up to 2^127
      {kTop, 0x7FFE},                // the largest extended
      {kTop, 0x7FFF},                // infinity
      {0xC000000000000000, 0xFFFF},  // a NaN
      {kTop, 0x8000 | 16510},        // -2^127
  };
  for (const Extended80& x : cases) {
    // A refused store must leave its target untouched.
    Real6 r = R(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(StoreReal6(x, r)) << std::hex << x.signExponent << " " << x.significand;
    EXPECT_EQ(r, R(1, 2, 3, 4, 5, 6));
  }
}

// The load restores the integer bit that the six bytes omit, so 0x5A becomes 0xDA.
TEST(LoadReal6, ExactAndZeroWheneverTheExponentByteIsZero) {
  struct Case {
    Real6 r;
    Extended80 expected;
  } cases[] = {
      {R(0x81, 0, 0, 0, 0, 0), {kTop, 0x3FFF}},
      {R(0x81, 0, 0, 0, 0, 0xC0), {kTop | kTop >> 1, 0xBFFF}},
      {R(0x81, 0xFD, 0x99, 0x79, 0x82, 0x5A), {0xDA827999FD000000, 0x3FFF}},
      {R(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), {0xFFFFFFFFFF000000, 16509}},
      {R(0x01, 0, 0, 0, 0, 0), {kTop, 16255}},
      {R(0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF), {0, 0}},
      {R(0, 1, 2, 3, 4, 0x80), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadReal6(c.r), c.expected);
}

TEST(Real6, StoreOfALoadGivesTheSameBytes) {
  Real6 cases[] = {R(0x88, 0x63, 0x20, 0xF7, 0xA7, 0x59), R(0x7F, 0x0C, 0x98, 0x19, 0xF6, 0x15),
                   R(0x86, 0x74, 0x7E, 0x23, 0x60, 0x95)};
  for (const Real6& r : cases) {
    Real6 back;
    // Stops on a refusal, since back would then hold no result to compare.
    ASSERT_TRUE(StoreReal6(LoadReal6(r), back));
    EXPECT_EQ(back, r);
  }
}

}  // namespace
}  // namespace tabrix::arith
