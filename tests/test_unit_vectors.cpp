// The software arithmetic against the floating-point unit's recorded answers
// (tests/data/unit_vectors.txt, made by tools/record_unit_vectors.cpp), on
// every host: where there is no unit, these are what stands for it. Where
// there is one, the unit itself is asked again, so the file cannot drift
// from it.
//
// Every operation must give the unit's result and flags bit for bit, but
// the cosine: its flags are the unit's, and its value the unit's or within
// kCosineUnits units of 2^-64 of it (the software cosine is not the unit's
// own series, see docs/soft_extended.md).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "arith/soft_extended.hpp"
#include "arith/unit.hpp"
#include "unit_vectors.hpp"
#include "x87_unit.hpp"

namespace {

namespace arith = tabrix::arith;
namespace soft = tabrix::arith::soft;
namespace x87 = tabrix::testing_support::x87;
using arith::Extended80;
using tabrix::testing_support::Format;
using tabrix::testing_support::HexValue;
using tabrix::testing_support::IsBinary;
using tabrix::testing_support::Op;
using tabrix::testing_support::UnitVector;

__extension__ typedef __int128 SignedWide;  // NOLINT(modernize-use-using)

// The answer of one operation, in the vector's terms.
struct Answer {
  Extended80 value{};
  std::int32_t integer = 0;
  std::uint16_t flags = 0;
};

Op BinaryOp(const std::string& name) {
  if (name == "add") return Op::kAdd;
  if (name == "mul") return Op::kMul;
  return Op::kDiv;
}

Answer Soft(const UnitVector& v) {
  Answer r;
  if (IsBinary(v.op)) {
    switch (BinaryOp(v.op)) {
      case Op::kAdd:
        r.value = soft::Add(v.a, v.b, r.flags);
        break;
      case Op::kMul:
        r.value = soft::Mul(v.a, v.b, r.flags);
        break;
      case Op::kDiv:
        r.value = soft::Div(v.a, v.b, r.flags);
        break;
    }
  } else if (v.op == "cos") {
    r.value = soft::Cosine(v.a, r.flags);
  } else if (v.op == "rint") {
    r.integer = soft::RoundToInt32(v.a, r.flags);
  } else if (v.op == "fint") {
    r.value = soft::FromInt32(v.integer);
  }
  return r;
}

Answer Unit(const UnitVector& v) {
  Answer r;
  x87::Result result{};
  if (IsBinary(v.op)) {
    result = x87::Binary(BinaryOp(v.op), v.a, v.b);
  } else if (v.op == "cos") {
    result = x87::Cosine(v.a);
  } else if (v.op == "fint") {
    result = x87::FromInt32(v.integer);
  } else if (v.op == "rint") {
    std::tie(r.integer, r.flags) = x87::RoundToInt32(v.a);
    return r;
  }
  r.value = result.value;
  r.flags = result.flags;
  return r;
}

Answer Recorded(const UnitVector& v) {
  Answer r;
  r.value = v.result;
  r.integer = v.integer;
  r.flags = v.flags;
  return r;
}

// The same answer, in what the operation gives.
bool Same(const Answer& x, const Answer& y, const std::string& op) {
  if (x.flags != y.flags) return false;
  if (op == "rint") return x.integer == y.integer;
  return x.value == y.value;
}

std::string Describe(const Answer& a, const std::string& op) {
  std::string text =
      op == "rint" ? tabrix::testing_support::HexInteger(a.integer) : HexValue(a.value);
  return text + " flags " + std::to_string(a.flags);
}

// A finite value of at most 1 in magnitude, in units of 2^-120.
std::optional<SignedWide> Fixed(Extended80 x) {
  const int e = arith::ExponentOf(x);
  if (e > 0x3FFF || (e == 0x3FFF && x.significand != 0x8000000000000000)) return std::nullopt;
  const int shift = (e == 0 ? 1 : e) - 16383 - 63 + 120;
  SignedWide magnitude = 0;
  if (shift >= 0) {
    magnitude = static_cast<SignedWide>(x.significand) << shift;
  } else if (shift > -64) {
    magnitude = static_cast<SignedWide>(x.significand >> -shift);
  }
  return arith::IsNegative(x) ? -magnitude : magnitude;
}

// How far apart two cosines are, in units of 2^-64; infinite when either is
// not a finite value of at most 1.
double CosineDistance(Extended80 a, Extended80 b) {
  const auto x = Fixed(a);
  const auto y = Fixed(b);
  if (!x || !y) return a == b ? 0.0 : INFINITY;
  const SignedWide d = *x > *y ? *x - *y : *y - *x;
  return std::ldexp(static_cast<double>(d), -56);
}

constexpr double kCosineUnits = 1.0;

std::vector<UnitVector> ReadVectors() {
  std::ifstream in(TABRIX_UNIT_VECTORS);
  std::vector<UnitVector> vectors;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    auto v = tabrix::testing_support::Parse(line);
    if (!v) {
      ADD_FAILURE() << "line " << number << " is not a vector: " << line;
      continue;
    }
    vectors.push_back(*v);
  }
  return vectors;
}

// Each operation appears, and the exceptions it can raise appear among its
// vectors: the hard cases are there.
TEST(UnitVectors, EveryOperationWithItsExceptions) {
  const std::vector<UnitVector> vectors = ReadVectors();
  ASSERT_FALSE(vectors.empty()) << "no vectors in " << TABRIX_UNIT_VECTORS;
  std::map<std::string, std::uint16_t> raised;
  for (const UnitVector& v : vectors) raised[v.op] |= v.flags;
  constexpr std::uint16_t I = arith::kInvalid, D = arith::kDenormal, Z = arith::kZeroDivide,
                          O = arith::kOverflow, U = arith::kUnderflow, P = arith::kPrecision;
  const std::map<std::string, std::uint16_t> expected = {
      {"add", I | D | O | P}, {"mul", I | D | O | U | P}, {"div", I | D | Z | O | U | P},
      {"rint", I | P},        {"cos", I | D | P},         {"fint", 0}};
  for (const auto& [op, flags] : expected) {
    ASSERT_EQ(raised.count(op), 1u) << "no vector of " << op;
    EXPECT_EQ(raised[op] & flags, flags) << op << " never raises some of " << flags;
  }
}

TEST(UnitVectors, TheSoftwareArithmeticGivesTheUnitsAnswers) {
  const std::vector<UnitVector> vectors = ReadVectors();
  ASSERT_FALSE(vectors.empty());
  std::map<std::string, int> wrong;
  double worstCosine = 0;
  std::string worstAt;
  int cosines = 0, cosinesAlike = 0;
  for (const UnitVector& v : vectors) {
    const Answer s = Soft(v);
    const Answer u = Recorded(v);
    bool right = Same(s, u, v.op);
    if (v.op == "cos") {
      ++cosines;
      if (right) ++cosinesAlike;
    }
    if (v.op == "cos" && !right && s.flags == u.flags) {
      const double distance = CosineDistance(s.value, u.value);
      if (distance > worstCosine) worstCosine = distance, worstAt = HexValue(v.a);
      right = distance <= kCosineUnits;
    }
    if (!right && ++wrong[v.op] <= 5) {
      ADD_FAILURE() << Format(v) << ": soft " << Describe(s, v.op);
    }
  }
  std::printf(
      "%zu vectors; of %d cosines %d bit for bit the unit's, the others at most %.3f units of "
      "2^-64 from it (at %s)\n",
      vectors.size(), cosines, cosinesAlike, worstCosine, worstAt.c_str());
  for (const auto& [op, count] : wrong) ADD_FAILURE() << op << ": " << count << " wrong";
}

TEST(UnitVectors, TheUnitStillGivesTheRecordedAnswers) {
  if (!arith::unit::kPresent) GTEST_SKIP() << "no floating-point unit on this host";
  x87::Initialise();
  const std::vector<UnitVector> vectors = ReadVectors();
  ASSERT_FALSE(vectors.empty());
  int wrong = 0;
  for (const UnitVector& v : vectors) {
    const Answer u = Unit(v);
    if (!Same(u, Recorded(v), v.op) && ++wrong <= 10) {
      ADD_FAILURE() << Format(v) << ": the unit now " << Describe(u, v.op);
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
