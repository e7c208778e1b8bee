// Records from the floating-point unit the answers to every operation of the
// software arithmetic: each pair of a set of hard values (zeros, ties, the
// ends of the range, denormals, infinities, NaNs, the encodings the unit
// refuses), operands drawn towards the hard cases, integers near the limits
// and halves, and cosine arguments up to pi, the octant ends among them. The
// draws use a fixed seed, so a run on any machine with the unit writes the
// same file.
//
//   tabrix-record-unit-vectors > tests/data/unit_vectors.txt
//
// Built only where there is the unit (x86).

#include <cstdint>
#include <cstdio>
#include <vector>

#include "extended_draw.hpp"
#include "unit_vectors.hpp"
#include "x87_unit.hpp"

namespace {

using tabrix::arith::Extended80;
using namespace tabrix::testing_support;

constexpr std::uint64_t kSeed = 0x7AB41C;

Extended80 Make(std::uint16_t signExponent, std::uint64_t significand) {
  return {significand, signExponent};
}

const Extended80 kPi = Make(0x4000, 0xC90FDAA22168C235);

// Values whose pairs hold the hard cases of the four operations and the
// comparison.
std::vector<Extended80> HardValues() {
  return {
      Make(0x0000, 0),                   // +0
      Make(0x8000, 0),                   // -0
      Make(0x3FFF, kIntegerBit),         // 1
      Make(0xBFFF, kIntegerBit),         // -1
      Make(0x3FFF, kIntegerBit | 1),     // 1 and one unit of the last place
      Make(0x3FFE, ~std::uint64_t{0}),   // just below 1
      Make(0x3FBF, kIntegerBit),         // 2^-64: 1 + it is a tie
      Make(0xBFC0, 0xC000000000000000),  // -3 * 2^-64
      kPi,
      Make(0x3FFD, 0xAAAAAAAAAAAAAAAB),  // 1/3
      Make(0x7FFE, ~std::uint64_t{0}),   // the largest finite
      Make(0xFFFE, ~std::uint64_t{0}),   // and its negative
      Make(0x7FFE, kIntegerBit),         // 2^16383
      Make(0x0001, kIntegerBit),         // the smallest normal
      Make(0x8001, kIntegerBit | 1),
      Make(0x0000, 0x4000000000000000),  // a denormal
      Make(0x0000, 1),                   // the smallest denormal
      Make(0x8000, 0x7FFFFFFFFFFFFFFF),  // the largest denormal, negative
      Make(0x0000, kIntegerBit),         // a pseudo-denormal
      Make(0x7FFF, kIntegerBit),         // +infinity
      Make(0xFFFF, kIntegerBit),         // -infinity
      Make(0x7FFF, 0xC000000000000001),  // a quiet NaN
      Make(0xFFFF, 0xC000000000000000),  // the real indefinite
      Make(0x7FFF, 0x8000000000000005),  // a signalling NaN
      Make(0x3FFF, 0x4000000000000000),  // an unnormal
      Make(0x7FFF, 0x4000000000000000),  // a pseudo-NaN
      Make(0x7FFF, 0),                   // a pseudo-infinity
  };
}

void Emit(const UnitVector& v) { std::printf("%s\n", Format(v).c_str()); }

void Binary(const char* name, Op op, Extended80 a, Extended80 b) {
  const x87::Result r = x87::Binary(op, a, b);
  UnitVector v;
  v.op = name;
  v.a = a;
  v.b = b;
  v.result = r.value;
  v.flags = r.flags;
  Emit(v);
}

void Cosine(Extended80 a) {
  const x87::Result r = x87::Cosine(a);
  UnitVector v;
  v.op = "cos";
  v.a = a;
  v.result = r.value;
  v.flags = r.flags;
  Emit(v);
}

void RoundToInt32(Extended80 a) {
  const auto [integer, flags] = x87::RoundToInt32(a);
  UnitVector v;
  v.op = "rint";
  v.a = a;
  v.integer = integer;
  v.flags = flags;
  Emit(v);
}

void FromInt32(std::int32_t i) {
  const x87::Result r = x87::FromInt32(i);
  UnitVector v;
  v.op = "fint";
  v.integer = i;
  v.result = r.value;
  v.flags = r.flags;
  Emit(v);
}

}  // namespace

int main() {
  x87::Initialise();
  const std::vector<Extended80> hard = HardValues();
  std::printf(
      "# The floating-point unit's answers, recorded by tools/record_unit_vectors.cpp\n"
      "# (the format: tests/unit_vectors.hpp). Every exception masked, a 64-bit\n"
      "# significand, rounding to nearest.\n");

  const struct {
    const char* name;
    Op op;
  } binaries[] = {{"add", Op::kAdd}, {"mul", Op::kMul}, {"div", Op::kDiv}};
  for (const auto& [name, op] : binaries) {
    for (const Extended80 a : hard) {
      for (const Extended80 b : hard) Binary(name, op, a, b);
    }
    Draw draw(kSeed + static_cast<std::uint64_t>(op));
    for (int i = 0; i < 1000; ++i) {
      Extended80 a = draw.Operand();
      Extended80 b = draw.Partner(a, op);
      if (draw.Chance(50)) std::swap(a, b);
      Binary(name, op, a, b);
    }
  }

  Draw draw(kSeed + 10);
  // Halves and the ends of the 32-bit range.
  for (const Extended80 a : hard) RoundToInt32(a);
  const long double wholes[] = {0.0L,           1.0L,           2.0L,          126.0L,
                                127.0L,         2147483646.0L,  2147483647.0L, 2147483648.0L,
                                -2147483647.0L, -2147483648.0L, -2147483649.0L};
  const long double fractions[] = {0.0L, 0.5L, -0.5L, 0.25L, 0.4999999999999999999L, 0x1p-40L};
  for (const long double whole : wholes) {
    for (const long double fraction : fractions) {
      RoundToInt32(x87::FromUnit(whole + fraction));
      RoundToInt32(x87::FromUnit(-(whole + fraction)));
    }
  }
  RoundToInt32(x87::FromUnit(1e30L));
  RoundToInt32(x87::FromUnit(0x1p-16445L));
  for (int i = 0; i < 400; ++i) {
    Extended80 x = draw.Operand();
    if (draw.Chance(60)) {
      const long double whole = static_cast<long double>(draw.Uniform(-300, 300));
      x = x87::FromUnit(whole + fractions[draw.Uniform(0, 5)]);
    }
    RoundToInt32(x);
  }

  for (const std::int32_t i : {0, 1, -1, 2, 3, 255, INT32_MAX, INT32_MIN, INT32_MIN + 1, 1 << 30}) {
    FromInt32(i);
  }
  for (int i = 0; i < 200; ++i) {
    FromInt32(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(draw.Bits()) >> draw.Uniform(0, 31)) *
        (draw.Chance(50) ? 1 : -1));
  }

  // The cosine, for |x| up to pi (the program takes it of 0 to pi): beyond,
  // the unit reduces by a pi longer than the extended one and leaves
  // |x| >= 2^63 as it is, where the software cosine reduces by the extended
  // pi / 4 and calls |x| >= 2^63 invalid (docs/soft_extended.md). The hard
  // values up to pi, infinities, NaNs and the refused encodings among them;
  // 0 to pi in 1000 steps with random low bits, both signs; neighbours of
  // the octant ends and of pi; small arguments; 2 to pi.
  const auto upToPi = [](Extended80 x) {
    const int e = tabrix::arith::ExponentOf(x);
    return e == 0x7FFF || e < 0x4000 ||
           (e == 0x4000 && x.significand <= kPi.significand + (1u << 20));
  };
  for (const Extended80 a : hard) {
    if (upToPi(a)) Cosine(a);
  }
  for (int i = 0; i <= 1000; ++i) {
    Extended80 x = x87::FromUnit(x87::ToUnit(kPi) * static_cast<long double>(i) / 1000.0L);
    if (x.significand != 0) x.significand ^= draw.Bits() & 0xFFFFF;
    if (draw.Chance(20)) x.signExponent |= tabrix::arith::kSignBit;
    Cosine(x);
  }
  const Extended80 quarter = Make(0x3FFE, kPi.significand);
  const Extended80 ends[] = {quarter, Make(0x3FFF, kPi.significand),
                             x87::Binary(Op::kMul, quarter, Make(0x4000, 0xC000000000000000)).value,
                             kPi, Make(0x3FDF, kIntegerBit)};
  for (const Extended80 end : ends) {
    for (std::uint64_t k = 0; k <= 12; ++k) {
      Cosine(Make(end.signExponent, end.significand - k));
      if (k != 0) Cosine(Make(end.signExponent, end.significand + k));
    }
  }
  for (int e = 0x3FFE; e > 0x3FFE - 90; e -= 3) {
    Cosine(draw.Finite(e, draw.Significand(), draw.Chance(50)));
  }
  for (int i = 0; i < 100; ++i) {
    const Extended80 x = draw.Finite(0x4000, draw.Significand(), draw.Chance(50));
    if (upToPi(x)) Cosine(x);
  }
  return 0;
}
