// The software arithmetic against the floating-point unit itself: every
// operation bit for bit, with its flags, on operands drawn towards the hard
// cases; the rounding every operation ends in, on hand-worked results of
// sums and products; the cosine against the unit's cosl and against a
// 192-bit reference computed here. Where there is no unit, the tests that
// ask it skip, and the hand-picked patterns and the cosine's reference
// still run (the vectors recorded from the unit, test_unit_vectors.cpp,
// stand in for it).
//
// TABRIX_SOFT_CASES sets the number of random cases per operation (and of
// cosine points), TABRIX_SOFT_SEED the seed.

#include "arith/soft_extended.hpp"

#include "x87_unit.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

namespace testing_support = tabrix::testing_support;
using tabrix::arith::Extended80;
namespace arith = tabrix::arith;
namespace soft = tabrix::arith::soft;

using testing_support::kBias;
using testing_support::kIntegerBit;
using testing_support::kQuietBit;
using testing_support::Name;
using testing_support::Op;
using testing_support::Wide;
using testing_support::x87::FromUnit;
using testing_support::x87::Result;
using testing_support::x87::ToUnit;
namespace x87 = testing_support::x87;

// Software results are held against three yardsticks: patterns worked by hand, the unit's answers
// to the same operands, and a fixed-point cosine series built from the Fixed helpers. Each
// operation adds its exceptions to a flags word that the caller clears first, and most tests
// compare that word as well as the value. Random operands come from a Draw seeded per test, with
// mismatches counted over the whole run and a few printed. The x87 wrappers are used after
// x87::Initialise, which the fixture calls in SetUp and ExpectPatterns calls for itself.
constexpr Extended80 kOne{kIntegerBit, 0x3FFF};
// The three pi constants share one significand and step down by one exponent, so halving is exact.
// They are pi rounded to 64 bits, and the exact cosine results below hold for this rounded value,
// not for the true pi.
constexpr Extended80 kPiExtended{0xC90FDAA22168C235, 0x4000};
constexpr Extended80 kHalfPiExtended{0xC90FDAA22168C235, 0x3FFF};
constexpr Extended80 kQuarterPiExtended{0xC90FDAA22168C235, 0x3FFE};

// Text that is not a number parses as 0. The random loops then do nothing, and the binary test
// fails because no flag was seen. The cosine sweep also casts the count to a 32-bit integer, so it
// must fit one.
std::size_t CaseCount() {
  const char* text = std::getenv("TABRIX_SOFT_CASES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 200000;
}

// Read in base 10, so a value written with 0x gives 0. Tests add their own offset to it, which
// keeps their sequences apart while one number still reproduces a whole run.
std::uint64_t Seed() {
  const char* text = std::getenv("TABRIX_SOFT_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 0x7AB41C;
}

// Comparing these texts instead of the numbers makes a failed expectation print both patterns, and
// keeps the sign of a zero and the payload of a NaN in the comparison. The 21 characters and the
// terminator fit the buffer.
std::string Hex(Extended80 x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.signExponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

// Takes the sign and exponent first, as Hex prints them, while the struct holds the significand
// first. Swapping the two in a plain initialiser is easy to miss.
Extended80 Make(std::uint16_t signExponent, std::uint64_t significand) {
  return {significand, signExponent};
}

// Flips the sign bit and nothing else, so it works on zeros and NaNs too.
Extended80 Negated(Extended80 x) {
  return {x.significand, static_cast<std::uint16_t>(x.signExponent ^ arith::kSignBit)};
}

// The flags start from zero here, so the result carries what this one operation raised and nothing
// from earlier calls.
Result SoftBinary(Op op, Extended80 a, Extended80 b) {
  std::uint16_t flags = 0;
  Extended80 r{};
  switch (op) {
    case Op::kAdd:
      r = soft::Add(a, b, flags);
      break;
    case Op::kMul:
      r = soft::Mul(a, b, flags);
      break;
    case Op::kDiv:
      r = soft::Div(a, b, flags);
      break;
  }
  return {r, flags};
}

// The tests that measure the software arithmetic against the unit itself;
// where there is none, the recorded vectors (test_unit_vectors.cpp) stand
// in for it.
class SoftExtended : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so the unit is not initialised on a host that has none, and the
  // test body does not run.
  void SetUp() override {
    if (!tabrix::arith::unit::kPresent) GTEST_SKIP() << "no floating-point unit on this host";
    x87::Initialise();
  }
};

using testing_support::Draw;

// Counts the unit's flags over a run, to show the draws reach every case.
struct FlagsSeen {
  // One counter per flag bit, indexed by the bit's position in the flags word.
  std::array<std::size_t, 6> count{};
  void Add(std::uint16_t flags) {
    for (unsigned bit = 0; bit < 6; ++bit) {
      if ((flags >> bit) & 1) ++count[bit];
    }
  }
  // Agreement between the two sides proves little if the draws missed a case, so a wanted flag
  // that was not raised even once is itself a failure.
  void ExpectEach(std::uint16_t wanted, const char* what) const {
    for (unsigned bit = 0; bit < 6; ++bit) {
      if ((wanted >> bit) & 1) {
        EXPECT_GT(count[bit], 0u) << what << ": flag bit " << bit << " never raised";
      }
    }
  }
};

// Counts all mismatches but reports the first ten, so a broken operation does not flood the log
// with one message per random case. Callers check count() after the loop for the full number.
class Mismatches {
 public:
  void Check(bool same, const std::string& detail) {
    if (same) return;
    if (++count_ <= 10) ADD_FAILURE() << detail;
  }
  std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

// ---------------------------------------------------------------------------
// Hand-picked operations: the expected patterns, which the unit must agree
// with too.

struct BinaryCase {
  const char* what;
  Op op;
  Extended80 a, b, expected;
  // The exact set expected: an extra flag fails the case just as a missing one does.
  std::uint16_t flags;
};

// The expected patterns hold on every host; the unit is asked too where
// there is one.
void ExpectPatterns(const std::vector<BinaryCase>& cases) {
  const bool unit = tabrix::arith::unit::kPresent;
  // The tests that call this are plain ones without the fixture, so the unit has to be initialised
  // here.
  if (unit) x87::Initialise();
  for (const BinaryCase& c : cases) {
    const Result s = SoftBinary(c.op, c.a, c.b);
    EXPECT_EQ(Hex(s.value), Hex(c.expected)) << c.what;
    EXPECT_EQ(s.flags, c.flags) << c.what;
    // Without a unit the software checks above have already run, and just the second half is left
    // out.
    if (!unit) continue;
    const Result u = x87::Binary(c.op, c.a, c.b);
    EXPECT_EQ(Hex(u.value), Hex(c.expected)) << c.what << " (the unit)";
    EXPECT_EQ(u.flags, c.flags) << c.what << " (the unit)";
  }
}

// The one rounding every operation ends in, on sums and products whose
// exact results are worked out by hand: to nearest with ties to even, the
// carry into the exponent, overflow by rounding alone, and the results
// below the smallest normal, rounded again at the denormal's place and
// flagged underflow only when that loses bits.
TEST(SoftRounding, SumsAndProductsRoundAsWorkedByHand) {
  // Short names keep the table rows readable; a row without P claims that its result is exact.
  constexpr std::uint16_t P = arith::kPrecision, U = arith::kUnderflow, O = arith::kOverflow;
  const Extended80 minusOne = Make(0xBFFF, kIntegerBit), half = Make(0x3FFE, kIntegerBit);
  // 2^-64: half a unit in the last place of 1.
  const Extended80 halfUnitOfOne = Make(0x3FBF, kIntegerBit);
  // Its last bit is odd, so adding exactly half a unit, 2^16319 (exponent 0x7FBE), is a tie that
  // rounds up. The carry runs through the whole significand and past the largest exponent, which
  // gives infinity.
  const Extended80 largest = Make(0x7FFE, 0xFFFFFFFFFFFFFFFF);
  const Extended80 smallestNormal = Make(0x0001, kIntegerBit);
  // Whether a result is tiny is judged after rounding to 64 bits with an unlimited exponent. In
  // the row without underflow the significands multiply to 2^127 - 2, which rounds to 2^127, the
  // smallest normal, so P alone is raised. In the next row the product is the smallest normal
  // times 1 - 2^-64, which fits 64 bits and stays tiny. It then loses a bit at the denormal's
  // place and raises U as well, though both rows end in the same value.
  ExpectPatterns({
      {"below half drops", Op::kAdd, kOne, Make(0x3FBE, 0xFFFFFFFFFFFFFFFF), kOne, P},
      {"a tie stays even", Op::kAdd, kOne, halfUnitOfOne, kOne, P},
      {"a tie goes to even", Op::kAdd, Make(0x3FFF, 0x8000000000000001), halfUnitOfOne,
       Make(0x3FFF, 0x8000000000000002), P},
      {"above half, negative", Op::kAdd, minusOne, Make(0xBFBF, 0x8000000000000001),
       Make(0xBFFF, 0x8000000000000001), P},
      {"the carry into the exponent", Op::kAdd, Make(0x3FFF, 0xFFFFFFFFFFFFFFFF), halfUnitOfOne,
       Make(0x4000, kIntegerBit), P},
      {"the largest finite, exact", Op::kMul, largest, kOne, largest, 0},
      {"overflow by rounding alone", Op::kAdd, largest, Make(0x7FBE, kIntegerBit),
       Make(0x7FFF, kIntegerBit), O | P},
      {"overflow, negative", Op::kMul, Make(0xFFFE, kIntegerBit), Make(0x4000, kIntegerBit),
       Make(0xFFFF, kIntegerBit), O | P},
      {"-1 * +0 is -0", Op::kMul, minusOne, Make(0, 0), Make(0x8000, 0), 0},
      {"the smallest normal, exact", Op::kMul, smallestNormal, kOne, smallestNormal, 0},
      {"tiny only before rounding: no underflow", Op::kMul, Make(0x0001, 0xFFFFFFFFFFFFFFFE),
       Make(0x3FFE, 0x8000000000000001), smallestNormal, P},
      {"tiny and inexact, rounding up to the smallest normal", Op::kMul,
       Make(0x0001, 0xFFFFFFFFFFFFFFFF), half, smallestNormal, U | P},
      {"an exact denormal", Op::kMul, smallestNormal, half, Make(0x0000, 0x4000000000000000), 0},
      {"the largest denormal, exact", Op::kMul, Make(0x0001, 0xFFFFFFFFFFFFFFFE), half,
       Make(0x0000, 0x7FFFFFFFFFFFFFFF), 0},
      {"a denormal tie stays even", Op::kMul, Make(0x0001, 0x8000000000000001), half,
       Make(0x0000, 0x4000000000000000), U | P},
      {"a denormal tie goes to even, negative", Op::kMul, Make(0x8001, 0x8000000000000003), half,
       Make(0x8000, 0x4000000000000002), U | P},
      {"half the smallest denormal", Op::kMul, smallestNormal, halfUnitOfOne, Make(0x0000, 0),
       U | P},
      {"above half the smallest denormal", Op::kMul, Make(0x0001, 0x8000000000000001),
       halfUnitOfOne, Make(0x0000, 1), U | P},
      {"far below, negative", Op::kMul, Make(0x8001, kIntegerBit), smallestNormal, Make(0x8000, 0),
       U | P},
  });
}

// The special cases of the operations.
TEST(SoftHandPicked, OperationsMatchTheExpectedPatternsAndTheUnit) {
  constexpr std::uint16_t I = arith::kInvalid, D = arith::kDenormal, Z = arith::kZeroDivide,
                          U = arith::kUnderflow, P = arith::kPrecision;
  const Extended80 two = Make(0x4000, kIntegerBit), three = Make(0x4000, 0xC000000000000000);
  const Extended80 minusOne = Make(0xBFFF, kIntegerBit), zero = Make(0, 0),
                   minusZero = Make(0x8000, 0);
  const Extended80 inf = Make(0x7FFF, kIntegerBit), minusInf = Make(0xFFFF, kIntegerBit);
  const Extended80 tiny = Make(0, 1), half = Make(0x3FFE, kIntegerBit);
  // The quiet NaNs differ in their payload, so the result shows which operand was chosen.
  const Extended80 q1 = Make(0x7FFF, 0xC000000000000001), q2 = Make(0x7FFF, 0xC000000000000002);
  // Signalling, because bit 62 is clear. Quieting sets that bit and keeps the payload 5, which
  // gives 0xC000000000000005.
  const Extended80 s5 = Make(0x7FFF, 0x8000000000000005),
                   minusQ1 = Make(0xFFFF, 0xC000000000000001);
  // An exponent that is not zero with the integer bit clear is an encoding the unit refuses as
  // invalid.
  const Extended80 unnormal = Make(0x3FFF, 0x4000000000000000), indefinite = soft::kRealIndefinite;
  // The rows also fix which check wins. An unsupported encoding comes before a NaN, a NaN before
  // the denormal flag, and a division by zero before the denormal flag. A denormal times infinity
  // still raises D, since nothing earlier claims it.
  ExpectPatterns({
      {"x + -x is +0", Op::kAdd, kOne, minusOne, zero, 0},
      {"-0 + -0 is -0", Op::kAdd, minusZero, minusZero, minusZero, 0},
      {"+0 + -0 is +0", Op::kAdd, zero, minusZero, zero, 0},
      {"3 + -1 is 2", Op::kAdd, three, minusOne, two, 0},
      {"1 / 3", Op::kDiv, kOne, three, Make(0x3FFD, 0xAAAAAAAAAAAAAAAB), P},
      {"1 / 0", Op::kDiv, kOne, zero, inf, Z},
      {"-1 / +0", Op::kDiv, minusOne, zero, minusInf, Z},
      {"denormal / 0: zero divide alone", Op::kDiv, tiny, zero, inf, Z},
      {"inf / 0: no zero divide", Op::kDiv, inf, zero, inf, 0},
      {"0 / 0", Op::kDiv, zero, zero, indefinite, I},
      {"inf + -inf", Op::kAdd, inf, minusInf, indefinite, I},
      {"0 * inf", Op::kMul, zero, minusInf, indefinite, I},
      {"denormal * inf", Op::kMul, tiny, inf, inf, D},
      {"smallest denormal * 1/2", Op::kMul, tiny, half, zero, D | U | P},
      {"quiet NaNs: the larger significand", Op::kAdd, q1, q2, q2, 0},
      {"a quiet NaN beats a larger signalling one", Op::kMul, q1, s5, q1, I},
      {"signalling NaN comes back quiet", Op::kAdd, s5, kOne, Make(0x7FFF, 0xC000000000000005), I},
      {"equal NaN significands: the positive one", Op::kAdd, minusQ1, q1, q1, 0},
      {"NaN hides a denormal", Op::kAdd, tiny, minusQ1, minusQ1, 0},
      {"unnormal operand", Op::kAdd, unnormal, kOne, indefinite, I},
      {"unnormal beats a NaN", Op::kDiv, q1, unnormal, indefinite, I},
  });
}

// ---------------------------------------------------------------------------
// Random operands, bit for bit and flag for flag against the unit.

TEST_F(SoftExtended, BinaryOperationsMatchTheUnit) {
  const std::size_t cases = CaseCount();
  for (const Op op : {Op::kAdd, Op::kMul, Op::kDiv}) {
    // A fresh sequence per operation, so a failure in one can be reproduced without running the
    // others.
    Draw draw(Seed() + static_cast<std::uint64_t>(op));
    Mismatches mismatches;
    FlagsSeen seen;
    for (std::size_t i = 0; i < cases; ++i) {
      Extended80 a = draw.Operand();
      // The second operand is drawn with the first and the operation in view; the swap below then
      // lets either one land on either side, which matters for division.
      Extended80 b = draw.Partner(a, op);
      if (draw.Chance(50)) std::swap(a, b);
      const Result s = SoftBinary(op, a, b);
      const Result u = x87::Binary(op, a, b);
      // Counts the unit's flags rather than the software's, so a wrong software flag cannot make
      // the coverage look complete.
      seen.Add(u.flags);
      mismatches.Check(s.value == u.value && s.flags == u.flags,
                       std::string(Name(op)) + " " + Hex(a) + ", " + Hex(b) + ": soft " +
                           Hex(s.value) + " flags " + std::to_string(s.flags) + ", unit " +
                           Hex(u.value) + " flags " + std::to_string(u.flags));
    }
    std::printf("%s: %zu cases, %zu mismatches\n", Name(op), cases, mismatches.count());
    EXPECT_EQ(mismatches.count(), 0u) << Name(op);
    // A tiny sum is always exact, so sums never underflow.
    std::uint16_t expected =
        arith::kInvalid | arith::kDenormal | arith::kOverflow | arith::kPrecision;
    // These two conditions add the flags that just some operations can raise. Asking for a zero
    // divide from a sum would fail on correct results.
    if (op == Op::kMul || op == Op::kDiv) expected |= arith::kUnderflow;
    if (op == Op::kDiv) expected |= arith::kZeroDivide;
    seen.ExpectEach(expected, Name(op));
  }
}

TEST_F(SoftExtended, RoundToInt32MatchesTheUnitsIntegerStore) {
  struct Case {
    long double x;
    std::int32_t expected;
  };
  // Halves go to the even neighbour: 126.5 gives 126 and 127.5 gives 128. The range is tested
  // after rounding, so -2147483648.5 still fits, while 2147483647.5 rounds to 2^31 and gives
  // INT32_MIN, the answer for whatever does not fit.
  const Case table[] = {
      {126.5L, 126},
      {127.5L, 128},
      {0.5L, 0},
      {2.5L, 2},
      {-2.5L, -2},
      {1.5L, 2},
      {-0.5L, 0},
      {0.4999999999999999999L, 0},
      {2147483647.0L, 2147483647},
      {-2147483648.0L, INT32_MIN},
      {2147483647.4L, 2147483647},
      {-2147483648.5L, INT32_MIN},
      {2147483647.5L, INT32_MIN},
      {2147483648.0L, INT32_MIN},
      {-2147483649.0L, INT32_MIN},
      {-2147483648.6L, INT32_MIN},
      {1e30L, INT32_MIN},
      {HUGE_VALL, INT32_MIN},
      {-HUGE_VALL, INT32_MIN},
      {NAN, INT32_MIN},
      {0x1p-16445L, 0},
      {-0.0L, 0},
  };
  for (const Case& c : table) {
    const Extended80 x = FromUnit(c.x);
    std::uint16_t flags = 0;
    const std::int32_t s = soft::RoundToInt32(x, flags);
    const auto [u, unitFlags] = x87::RoundToInt32(x);
    EXPECT_EQ(s, c.expected) << Hex(x);
    EXPECT_EQ(u, c.expected) << Hex(x) << " (the unit)";
    // INT32_MIN is also the correct result for -2^31 itself, so the flags are what tells it from a
    // failed conversion. The table holds none, and the unit supplies them.
    EXPECT_EQ(flags, unitFlags) << Hex(x);
  }

  const std::size_t cases = CaseCount();
  Draw draw(Seed() + 30);
  Mismatches mismatches;
  for (std::size_t i = 0; i < cases; ++i) {
    Extended80 x = draw.Operand();
    if (draw.Chance(60)) {  // near integers and halves, small and near the limits
      // Either a small whole number or one within 3 of the limits at plus or minus 2^31, where a
      // fraction decides whether the result still fits.
      const long double whole = draw.Chance(50)
                                    ? static_cast<long double>(draw.Uniform(-300, 300))
                                    : (draw.Chance(50) ? 2147483648.0L : -2147483648.0L) +
                                          static_cast<long double>(draw.Uniform(-3, 3));
      // The last two sit just off an integer. Near 300 the 2^-40 survives in a 64-bit significand,
      // but next to 2^31 it is rounded away, while 2^-31 still fits there.
      const long double fractions[] = {0.0L, 0.5L, -0.5L, 0.25L, 0x1p-40L, -0x1p-31L};
      x = FromUnit(whole + fractions[draw.Uniform(0, 5)]);
    }
    std::uint16_t flags = 0;
    const std::int32_t s = soft::RoundToInt32(x, flags);
    const auto [u, unitFlags] = x87::RoundToInt32(x);
    mismatches.Check(s == u && flags == unitFlags,
                     "RoundToInt32 " + Hex(x) + ": soft " + std::to_string(s) + " flags " +
                         std::to_string(flags) + ", unit " + std::to_string(u) + " flags " +
                         std::to_string(unitFlags));
  }
  std::printf("RoundToInt32: %zu cases, %zu mismatches\n", cases, mismatches.count());
  EXPECT_EQ(mismatches.count(), 0u);
}

TEST_F(SoftExtended, FromInt32MatchesTheUnitsIntegerLoad) {
  std::vector<std::int32_t> values = {0, 1, -1, 2, 3, INT32_MAX, INT32_MIN, INT32_MIN + 1, 1 << 30};
  Draw draw(Seed() + 40);
  for (int i = 0; i < 10000; ++i) {
    // The varying right shift spreads the values over all bit lengths: a shift of 31 leaves 0 or
    // 1, a shift of 0 keeps all 32 bits.
    values.push_back(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(draw.Bits()) >> draw.Uniform(0, 31)) *
        (draw.Chance(50) ? 1 : -1));
  }
  // Each 32-bit integer fits a 64-bit significand exactly, so values are compared and flags are
  // not.
  for (const std::int32_t v : values)
    EXPECT_EQ(Hex(soft::FromInt32(v)), Hex(x87::FromInt32(v).value)) << v;
}

// ---------------------------------------------------------------------------
// The cosine.

// A reference with 192 fraction bits: N / 2^192, N < 2^256.
struct Fixed {
  // The top limb is the integer part and the other three are the fraction, so 1 is {0, 0, 0, 1}.
  std::array<std::uint64_t, 4> limb{};  // least significant first
};

// A carry out of the top limb is lost, so the sum must stay below 2^64.
Fixed Sum(const Fixed& a, const Fixed& b) {
  Fixed r;
  Wide carry = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    carry += Wide{a.limb[i]} + b.limb[i];
    r.limb[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  return r;
}

// Starts at the most significant limb; the first one that differs decides.
bool Less(const Fixed& a, const Fixed& b) {
  for (std::size_t i = 4; i-- > 0;) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i];
  }
  return false;
}

Fixed Difference(const Fixed& a, const Fixed& b) {  // a >= b
  Fixed r;
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const Wide d = Wide{a.limb[i]} - b.limb[i] - borrow;
    r.limb[i] = static_cast<std::uint64_t>(d);
    // When the limb is too small the wide subtraction wraps and its upper half is no longer zero,
    // which is the borrow. With a < b the last borrow would be lost and the result wrong.
    borrow = (d >> 64) != 0 ? 1 : 0;
  }
  return r;
}

Fixed Product(const Fixed& a, const Fixed& b) {
  std::array<std::uint64_t, 9> wide{};
  for (std::size_t i = 0; i < 4; ++i) {
    Wide carry = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      // A full 64 by 64 bit product plus two 64-bit addends is at most 2^128 - 1, so the
      // accumulator cannot overflow.
      carry += Wide{a.limb[i]} * b.limb[j] + wide[i + j];
      wide[i + j] = static_cast<std::uint64_t>(carry);
      carry >>= 64;
    }
    wide[i + 4] = static_cast<std::uint64_t>(carry);
  }
  // The full product has 384 fraction bits. Dropping the three low limbs returns to 192 and
  // truncates; dropping the highest limb requires a product below 2^64.
  return Fixed{{wide[3], wide[4], wide[5], wide[6]}};
}

Fixed Quotient(const Fixed& a, std::uint64_t d) {
  Fixed r;
  Wide rest = 0;
  for (std::size_t i = 4; i-- > 0;) {
    // The remainder stays below d, so each quotient digit fits one limb. The remainder left after
    // the last limb is dropped, which truncates.
    rest = (rest << 64) | a.limb[i];
    r.limb[i] = static_cast<std::uint64_t>(rest / d);
    rest %= d;
  }
  return r;
}

bool IsZero(const Fixed& a) { return (a.limb[0] | a.limb[1] | a.limb[2] | a.limb[3]) == 0; }

// |x| exactly when it is a multiple of 2^-192 below 2^64 (else truncated).
Fixed FromExtended(Extended80 x) {
  Fixed r;
  // A denormal has exponent field 0 but the scale of field 1.
  const int e = arith::ExponentOf(x) == 0 ? 1 : arith::ExponentOf(x);
  // For 1 this gives 129, which is limb 2 and 1 bit. Shifting 2^63 left by 1 leaves 0 in limb 2,
  // and the lines below move the top bit into limb 3 as 1.
  const int shift = e - kBias - 63 + 192;  // N = significand * 2^shift
  // Nothing of the significand would remain, and shifting a 64-bit value by 64 or more is
  // undefined.
  if (shift <= -64) return r;
  if (shift < 0) {
    r.limb[0] = x.significand >> -shift;
    return r;
  }
  const auto limb = static_cast<std::size_t>(shift / 64);
  const int bits = shift % 64;
  r.limb[limb] = x.significand << bits;
  // The same limit applies here: with bits at 0 the right shift would be by 64, so the spill into
  // the next limb is skipped.
  if (bits != 0 && limb + 1 < 4) r.limb[limb + 1] = x.significand >> (64 - bits);
  return r;
}

Fixed FromInteger(std::uint64_t v) { return Fixed{{0, 0, 0, v}}; }

// A signed value as the difference of two non-negative ones.
struct Signed {
  // Fixed has no sign, so the alternating terms are gathered on two sides and subtracted at the
  // end, when it is known which is larger.
  Fixed plus, minus;
};

// The Taylor series of cos (odd = false) or sin (odd = true), for 0 <= t <= 4.
Signed Series(const Fixed& t, bool odd) {
  const Fixed square = Product(t, t);
  Signed sum;
  Fixed term = odd ? t : FromInteger(1);
  sum.plus = term;
  // Each term comes from the one before by a factor t^2 over two consecutive integers: 1*2, 3*4,
  // 5*6 for the cosine and 2*3, 4*5 for the sine. The loop ends once truncation makes a term zero,
  // so no term count has to be chosen.
  for (std::uint64_t n = odd ? 2 : 1, k = 1; !IsZero(term); ++k, n += 2) {
    term = Quotient(Product(term, square), odd ? n * (n + 1) : (2 * k - 1) * (2 * k));
    Fixed& side = k % 2 != 0 ? sum.minus : sum.plus;
    side = Sum(side, term);
  }
  return sum;
}

// Leading zero limbs add nothing, so a small difference keeps the full precision of a long double.
long double ToLongDouble(const Fixed& a) {
  long double v = 0;
  for (std::size_t i = 4; i-- > 0;)
    v += std::ldexp(static_cast<long double>(a.limb[i]), 64 * static_cast<int>(i) - 192);
  return v;
}

// soft - reference, exactly, then rounded.
long double Error(Extended80 soft, const Signed& reference) {
  Signed value;
  (arith::IsNegative(soft) ? value.minus : value.plus) = FromExtended(soft);
  // Moving the negative parts across turns the signed subtraction into two sums that cannot be
  // negative. Near-equal values cancel exactly here, and rounding comes afterwards.
  const Fixed left = Sum(value.plus, reference.minus);
  const Fixed right = Sum(value.minus, reference.plus);
  return Less(left, right) ? -ToLongDouble(Difference(right, left))
                           : ToLongDouble(Difference(left, right));
}

// Whether the positive finite x is above the positive finite y.
bool Above(Extended80 x, Extended80 y) {
  // With both signs clear, the larger exponent field means the larger number, and the significands
  // decide when the fields are equal.
  return x.signExponent != y.signExponent ? x.signExponent > y.signExponent
                                          : x.significand > y.significand;
}

// For the tests that check just the value; the flags are dropped.
Extended80 SoftCosine(Extended80 x) {
  std::uint16_t flags = 0;
  return soft::Cosine(x, flags);
}

TEST(SoftCosine, ExactAtZeroHalfPiAndPi) {
  struct Case {
    const char* what;
    Extended80 x, expected;
    std::uint16_t flags;
  };
  // The zero at half pi and the -1 at pi are exact because the argument is reduced by the rounded
  // pi; against the true pi both points would be slightly off. They still carry the precision
  // flag. From 2^63 on, the result is the indefinite NaN with the invalid flag.
  const Case cases[] = {
      {"+0", Make(0, 0), kOne, 0},
      {"-0", Make(0x8000, 0), kOne, 0},
      {"denormal", Make(0x8000, 0x123456789), kOne, arith::kDenormal | arith::kPrecision},
      {"PiExtended / 2", kHalfPiExtended, Make(0x8000, 0), arith::kPrecision},
      {"-PiExtended / 2", Negated(kHalfPiExtended), Make(0x8000, 0), arith::kPrecision},
      {"PiExtended", kPiExtended, Make(0xBFFF, kIntegerBit), arith::kPrecision},
      {"PiExtended * 2^40", Make(0x4028, kPiExtended.significand), kOne, arith::kPrecision},
      {"a quiet NaN as it is", Make(0xFFFF, 0xC000000000000123), Make(0xFFFF, 0xC000000000000123),
       0},
      {"a signalling NaN quieted", Make(0x7FFF, 0x8000000000000123),
       Make(0x7FFF, 0xC000000000000123), arith::kInvalid},
      {"infinity", Make(0xFFFF, kIntegerBit), soft::kRealIndefinite, arith::kInvalid},
      {"2^63", Make(0x403E, kIntegerBit), soft::kRealIndefinite, arith::kInvalid},
      {"unnormal", Make(0x3FFF, 0x4000000000000000), soft::kRealIndefinite, arith::kInvalid},
  };
  for (const Case& c : cases) {
    std::uint16_t flags = 0;
    EXPECT_EQ(Hex(soft::Cosine(c.x, flags)), Hex(c.expected)) << c.what;
    EXPECT_EQ(flags, c.flags) << c.what;
  }
  // Just below 2^63 is still reduced.
  std::uint16_t flags = 0;
  // This is 2^63 - 0.5, the last extended below the limit.
  const Extended80 r = soft::Cosine(Make(0x403D, 0xFFFFFFFFFFFFFFFF), flags);
  EXPECT_LE(arith::ExponentOf(r), 0x3FFF) << Hex(r);  // |r| <= 1
  // An exponent field below 0x3FFF means a magnitude under 1; at 0x3FFF the one significand
  // allowed is that of 1 itself.
  EXPECT_TRUE(arith::ExponentOf(r) < 0x3FFF || r.significand == kIntegerBit) << Hex(r);
  EXPECT_EQ(flags, arith::kPrecision);
}

TEST(SoftCosine, ErrorOverZeroToPi) {
  // Evenly spaced points with random low bits, and runs of neighbours at
  // the octant ends, where the reduction and the sign change.
  Draw draw(Seed() + 50);
  std::vector<Extended80> points;
  const std::size_t count = CaseCount();
  // PiExtended * i / count, rounded twice as the unit rounds it.
  std::uint16_t ignored = 0;
  const Extended80 steps = soft::FromInt32(static_cast<std::int32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    Extended80 x =
        soft::Div(soft::Mul(kPiExtended, soft::FromInt32(static_cast<std::int32_t>(i)), ignored),
                  steps, ignored);
    // Changes the low 20 bits so that the points are not just rounded quotients. Zero is left out,
    // since with exponent 0 it would become a denormal.
    if (x.significand != 0) x.significand ^= draw.Bits() & 0xFFFFF;
    points.push_back(x);
  }
  // The ends are pi/4, pi/2, 3pi/4 and pi, joined by 2^-32 for small arguments.
  for (const Extended80 end : {kQuarterPiExtended, kHalfPiExtended,
                               soft::Mul(kQuarterPiExtended, soft::FromInt32(3), ignored),
                               kPiExtended, Make(0x3FDF, kIntegerBit)}) {
    for (std::uint64_t k = 0; k < 2000; ++k) {
      for (const std::uint64_t sig : {end.significand - k, end.significand + k}) {
        // A significand that steps below 2^63 or wraps past 2^64 loses its integer bit and is
        // skipped. Around 2^-32 this leaves the neighbours on the upper side.
        if ((sig & kIntegerBit) != 0) points.push_back(Make(end.signExponent, sig));
      }
    }
  }
  long double worstReference = 0, worstCosl = 0;
  Extended80 atReference{}, atCosl{};
  for (const Extended80 x : points) {
    // The neighbours above pi fall outside the interval being measured.
    if (Above(x, kPiExtended)) continue;
    const Extended80 c = SoftCosine(x);
    // The series takes x as it is, without any reduction, so the gap between the rounded and the
    // true pi counts as part of the error measured here.
    const long double vsReference = std::fabs(Error(c, Series(FromExtended(x), false)));
    if (vsReference > worstReference) worstReference = vsReference, atReference = x;
    // The unit's cosl, where there is the unit.
    if (!arith::unit::kPresent) continue;
    const long double vsCosl = std::fabs(ToUnit(c) - cosl(ToUnit(x)));
    if (vsCosl > worstCosl) worstCosl = vsCosl, atCosl = x;
  }
  std::printf(
      "cosine over [0, pi], %zu points: max |error| %.3Lg (%.3Lf units of 2^-64) at %s, "
      "max |soft - cosl| %.3Lg (%.3Lf units) at %s\n",
      points.size(), worstReference, std::ldexp(worstReference, 64), Hex(atReference).c_str(),
      worstCosl, std::ldexp(worstCosl, 64), Hex(atCosl).c_str());
  // The bound is about 1.84 units of 2^-64. It is looser than the half unit in the last place
  // demanded further down, where the reference reduces by the same rounded pi.
  EXPECT_LE(worstReference, 1e-19L);
  EXPECT_LE(worstCosl, 1e-19L);
}

TEST(SoftCosine, EvenFunction) {
  Draw draw(Seed() + 60);
  for (int i = 0; i < 2000; ++i) {
    // The exponents run from 2^-255 up to just under 2^63, so the results are cosines and not the
    // indefinite NaN.
    const Extended80 x = draw.Finite(draw.Uniform(0x3F00, 0x403D), draw.Significand(), false);
    EXPECT_EQ(SoftCosine(x), SoftCosine(Negated(x))) << Hex(x);
  }
}

TEST(SoftCosine, LargeArgumentsReduceExactlyByTheExtendedQuarterPi) {
  // An independent reduction: bit-by-bit long division of |x| by PiOver4,
  // then the 192-bit series on the remainder. The result may differ from
  // it only by its own rounding.
  const std::uint64_t quarter = kQuarterPiExtended.significand;  // PiOver4 * 2^64
  Draw draw(Seed() + 70);
  for (int i = 0; i < 3000; ++i) {
    // The lower exponent 0x3FFE keeps scale at 0 or above, which the loop relies on when it takes
    // bits from the significand.
    const Extended80 x =
        draw.Finite(draw.Uniform(0x3FFE, 0x403D), draw.Significand(), draw.Chance(50));
    const int scale = arith::ExponentOf(x) - (kBias - 1);  // |x| = significand * 2^(scale - 64)
    Wide rest = 0;
    std::uint64_t quotient = 0;
    // Feeds in |x| * 2^64 from its highest bit: first the 64 bits of the significand, then scale
    // zeros. The remainder can need 65 bits after the shift, hence the wide type. The quotient
    // stays below 2^64 because x is below 2^63.
    for (int bit = 63 + scale; bit >= 0; --bit) {
      const std::uint64_t next = bit >= scale ? (x.significand >> (bit - scale)) & 1 : 0;
      rest = (rest << 1) | next;
      quotient <<= 1;
      if (rest >= quarter) {
        rest -= quarter;
        quotient |= 1;
      }
    }
    // Adding two octants turns the cosine into a sine, as cos x = sin(x + pi/2). For x = 1 the
    // quotient is 1 and the rest 0.2146, so the octant is 3. Being odd, it mirrors the rest to
    // 0.5708, and the sine of that is 0.5403, the cosine of 1.
    const unsigned octant = static_cast<unsigned>(quotient + 2) & 7;
    Fixed r{{0, 0, static_cast<std::uint64_t>(rest), 0}};  // rest * 2^-64
    if ((octant & 1) != 0) r = Difference(Fixed{{0, 0, quarter, 0}}, r);
    Signed reference = Series(r, (octant & 3) == 0 || (octant & 3) == 3);
    // The upper four octants are the negative half of the sine wave; swapping the two sides
    // negates the sum.
    if (octant >= 4) std::swap(reference.plus, reference.minus);

    const Extended80 c = SoftCosine(x);
    const int e = arith::ExponentOf(c) == 0 ? 1 : arith::ExponentOf(c);
    // One unit in the last place is 2^(e - bias - 63), so this is half of it, the most that a
    // single correct rounding may add. The 2^-120 below leaves room for the truncation in the
    // reference.
    const long double halfUlp = std::ldexp(1.0L, e - kBias - 64);
    EXPECT_LE(std::fabs(Error(c, reference)), halfUlp + 0x1p-120L) << Hex(x) << " -> " << Hex(c);
  }
}

}  // namespace
