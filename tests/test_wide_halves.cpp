// The product and the division on 32-bit halves, which the software
// arithmetic uses in WebAssembly, against the compiler's 128-bit type: the
// edges of each digit's range, where the quotient digits need their
// corrections, and random operands.

#include "arith/wide_halves.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

namespace soft = tabrix::arith::soft;

__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

constexpr std::uint64_t kMax = ~std::uint64_t{0};

// Values at and beside the edges of 32-bit digits and of the top bit.
std::vector<std::uint64_t> EdgeValues() {
  std::vector<std::uint64_t> values;
  for (std::uint64_t base : {std::uint64_t{0}, std::uint64_t{1} << 31, std::uint64_t{1} << 32,
                             std::uint64_t{1} << 63, kMax >> 32, kMax}) {
    for (std::uint64_t d : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}}) {
      values.push_back(base + d);
      values.push_back(base - d);
    }
  }
  values.push_back(0xC90FDAA22168C235);  // pi's significand
  values.push_back(0x8000000100000000);
  values.push_back(0xFFFFFFFF00000001);
  return values;
}

void ExpectProduct(std::uint64_t a, std::uint64_t b) {
  const Wide want = Wide{a} * b;
  const soft::WideParts got = soft::ProductByHalves(a, b);
  EXPECT_EQ(got.high, static_cast<std::uint64_t>(want >> 64)) << std::hex << a << " * " << b;
  EXPECT_EQ(got.low, static_cast<std::uint64_t>(want)) << std::hex << a << " * " << b;
}

void ExpectQuotient(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
  const Wide dividend = (Wide{high} << 64) | low;
  const soft::QuotientRemainder got = soft::DivideByHalves(high, low, divisor);
  EXPECT_EQ(got.quotient, static_cast<std::uint64_t>(dividend / divisor))
      << std::hex << high << ":" << low << " / " << divisor;
  EXPECT_EQ(got.remainder, static_cast<std::uint64_t>(dividend % divisor))
      << std::hex << high << ":" << low << " / " << divisor;
}

TEST(WideHalves, ProductAtTheEdgesAndAtRandom) {
  const std::vector<std::uint64_t> edges = EdgeValues();
  for (std::uint64_t a : edges) {
    for (std::uint64_t b : edges) ExpectProduct(a, b);
  }
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 200000; ++i) ExpectProduct(random(), random());
}

TEST(WideHalves, DivisionAtTheEdgesAndAtRandom) {
  const std::vector<std::uint64_t> edges = EdgeValues();
  for (std::uint64_t divisor : edges) {
    if (divisor == 0) continue;
    for (std::uint64_t high : edges) {
      // Every high word below the divisor, the largest first: the quotient
      // digits that need both corrections are near the top.
      for (std::uint64_t h : {high, divisor - 1, divisor / 2}) {
        if (h >= divisor) continue;
        for (std::uint64_t low : edges) ExpectQuotient(h, low, divisor);
      }
    }
  }
  std::mt19937_64 random(20261227);
  for (int i = 0; i < 200000; ++i) {
    // Divisors of every length, so that each shift of the normalisation
    // is taken.
    const std::uint64_t divisor = (random() >> (i % 64)) | 1;
    ExpectQuotient(random() % divisor, random(), divisor);
  }
}

}  // namespace
