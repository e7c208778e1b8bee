#include "arith/soft_extended.hpp"

#include <array>
#include <bit>
#include <utility>

#include "arith/wide_halves.hpp"

namespace tabrix::arith::soft {

namespace {

// A typedef: an alias declaration cannot carry __extension__, which keeps
// -Wpedantic quiet about the type.
__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

constexpr std::uint64_t kIntegerBit = 0x8000000000000000;
constexpr std::uint64_t kQuietBit = 0x4000000000000000;
constexpr std::uint64_t kHalf = 0x8000000000000000;  // of the bits below the last place
constexpr std::int32_t kBias = kExponentBias;
constexpr std::int32_t kInfinityExponent = kExponentMask;
constexpr Extended80 kOne{kIntegerBit, 0x3FFF};

// PiExtended / 4 = kQuarterPi * 2^-64, the significand of the extended pi
// (exponent field 0x4000) two places lower.
constexpr std::uint64_t kQuarterPi = 0xC90FDAA22168C235;

enum class Kind { kZero, kDenormal, kNormal, kInfinity, kQuietNaN, kSignalingNaN, kUnsupported };

Kind Classify(Extended80 x) {
  const std::uint16_t e = ExponentOf(x);
  const bool integerBit = (x.significand & kIntegerBit) != 0;
  if (e == 0) return x.significand == 0 ? Kind::kZero : Kind::kDenormal;
  if (e == kInfinityExponent) {
    if (!integerBit) return Kind::kUnsupported;  // pseudo-infinity or pseudo-NaN
    if (x.significand == kIntegerBit) return Kind::kInfinity;
    return (x.significand & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignalingNaN;
  }
  return integerBit ? Kind::kNormal : Kind::kUnsupported;  // unnormal
}

// Both operands normal, the common case: Classify's other kinds need not
// be asked for. (A biased exponent of 1..0x7FFE with the integer bit set.)
bool BothNormal(Extended80 a, Extended80 b) {
  const unsigned ea = ExponentOf(a) - 1u;
  const unsigned eb = ExponentOf(b) - 1u;
  return ea < kInfinityExponent - 1u && eb < kInfinityExponent - 1u &&
         (a.significand & b.significand & kIntegerBit) != 0;
}

constexpr bool IsNaN(Kind k) { return k == Kind::kQuietNaN || k == Kind::kSignalingNaN; }

// The exponent a finite value is scaled by: denormals (and pseudo-denormals)
// share the exponent of the smallest normals.
std::int32_t ScaleExponent(Extended80 x) {
  const std::int32_t e = ExponentOf(x);
  return e == 0 ? 1 : e;
}

std::uint16_t SignOf(bool negative) { return negative ? kSignBit : std::uint16_t{0}; }

Extended80 Zero(bool negative) { return {0, SignOf(negative)}; }

Extended80 Infinity(bool negative) {
  return {kIntegerBit, static_cast<std::uint16_t>(SignOf(negative) | kInfinityExponent)};
}

Extended80 Invalid(std::uint16_t& flags) {
  flags |= kInvalid;
  return kRealIndefinite;
}

Extended80 Quiet(Extended80 nan) { return {nan.significand | kQuietBit, nan.signExponent}; }

// At least one of a and b is a NaN and neither is unsupported. A signalling
// NaN is invalid. Of two NaNs the one with the larger significand wins (a
// quiet one therefore beats a signalling one); of two equal significands
// the positive one. The winner comes back quiet.
Extended80 PropagateNaN(Extended80 a, Kind ka, Extended80 b, Kind kb, std::uint16_t& flags) {
  if (ka == Kind::kSignalingNaN || kb == Kind::kSignalingNaN) flags |= kInvalid;
  if (!IsNaN(kb)) return Quiet(a);
  if (!IsNaN(ka)) return Quiet(b);
  if (a.significand != b.significand) return Quiet(a.significand > b.significand ? a : b);
  return Quiet(IsNegative(a) ? b : a);
}

Wide MakeWide(std::uint64_t high, std::uint64_t low) { return (Wide{high} << 64) | low; }
std::uint64_t High(Wide v) { return static_cast<std::uint64_t>(v >> 64); }
std::uint64_t Low(Wide v) { return static_cast<std::uint64_t>(v); }

// The whole product of two 64-bit numbers: the processor's own on x86-64
// and AArch64, four products of halves in WebAssembly (wide_halves.hpp).
Wide Product(std::uint64_t a, std::uint64_t b) {
#if defined(__wasm__)
  const WideParts p = ProductByHalves(a, b);
  return MakeWide(p.high, p.low);
#else
  return Wide{a} * b;
#endif
}

// The low 128 bits of a * b.
Wide ProductLow(Wide a, std::uint64_t b) { return Product(Low(a), b) + MakeWide(High(a) * b, 0); }

// The quotient and the remainder of (high * 2^64 + low) / divisor, for
// high < divisor, so that the quotient fits in 64 bits. The arithmetic's
// divisions are all of this kind; a division of two 128-bit numbers is a
// call to a general routine that takes several times as long. On x86-64 it
// is the processor's own 128-by-64 division, one instruction; in
// WebAssembly a division in 32-bit digits (wide_halves.hpp).
QuotientRemainder DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
#if defined(__x86_64__)
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
  return {quotient, remainder};
#elif defined(__wasm__)
  return DivideByHalves(high, low, divisor);
#else
  const Wide dividend = (Wide{high} << 64) | low;
  return {static_cast<std::uint64_t>(dividend / divisor),
          static_cast<std::uint64_t>(dividend % divisor)};
#endif
}

// A 128-bit number divided by a 64-bit one, rounded down: two divisions of
// the kind above.
Wide DivideBy(Wide dividend, std::uint64_t divisor) {
  const auto high = static_cast<std::uint64_t>(dividend >> 64);
  const QuotientRemainder top{high / divisor, high % divisor};
  const QuotientRemainder bottom =
      DivideWide(top.remainder, static_cast<std::uint64_t>(dividend), divisor);
  return (Wide{top.quotient} << 64) | bottom.quotient;
}

int LeadingZeros(Wide v) {
  const std::uint64_t high = High(v);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(Low(v));
}

// Shifts right, ORing every bit shifted out into the bottom bit.
Wide ShiftRightJam(Wide v, std::int32_t count) {
  if (count <= 0) return v;
  if (count >= 128) return v != 0 ? 1 : 0;
  const auto n = static_cast<unsigned>(count);
  const bool lost = (v << (128 - n)) != 0;
  return (v >> n) | (lost ? 1 : 0);
}

// Whether rounding to nearest even adds one to `kept`, given the bits below it.
bool RoundsUp(std::uint64_t kept, std::uint64_t below) {
  return below > kHalf || (below == kHalf && (kept & 1) != 0);
}

// A finite operand as a significand with the exponent it scales by; a
// denormal is shifted up to normal form and its exponent goes below 1.
struct Normalised {
  std::uint64_t significand;
  std::int32_t exponent;
};

Normalised Normalise(Extended80 x) {
  const int shift = std::countl_zero(x.significand);
  return {x.significand << shift, ScaleExponent(x) - shift};
}

// The one rounding routine every operation ends in, inline in each: a call
// apiece cost several of a row's nanoseconds. The exact value is
//   (high + low / 2^64) * 2^(exponent - 16383 - 63),
// so `exponent` is the biased exponent of the top bit of `high`; the operand
// need not be normalised, and the caller ORs any bits it dropped into the
// bottom bit of `low`. The value is rounded to a 64-bit significand, to
// nearest with ties to even. Overflow gives the infinity of the sign (overflow
// and precision). A result that is still below the smallest normal after
// rounding with an unbounded exponent is tiny: it is rounded again at the
// denormal precision, and flagged underflow and precision only if that loses
// bits. A zero value gives the zero of the sign.
[[gnu::always_inline]] inline Extended80 Round(bool negative, std::int32_t exponent,
                                               std::uint64_t high, std::uint64_t low,
                                               std::uint16_t& flags) {
  Wide sig = MakeWide(high, low);
  if (sig == 0) return Zero(negative);
  const int shift = LeadingZeros(sig);
  sig <<= shift;
  exponent -= shift;

  // Rounded with an unbounded exponent first: that decides overflow and
  // whether the result is tiny.
  std::uint64_t kept = High(sig);
  std::uint64_t below = Low(sig);
  std::int32_t roundedExponent = exponent;
  if (RoundsUp(kept, below)) {
    ++kept;
    if (kept == 0) {
      kept = kIntegerBit;
      ++roundedExponent;
    }
  }
  if (roundedExponent >= kInfinityExponent) {
    flags |= kOverflow | kPrecision;
    return Infinity(negative);
  }
  if (roundedExponent >= 1) {
    if (below != 0) flags |= kPrecision;
    return {kept, static_cast<std::uint16_t>(SignOf(negative) | roundedExponent)};
  }

  // Tiny: round the exact value again at the denormal's place.
  const Wide denormal = ShiftRightJam(sig, 1 - exponent);
  kept = High(denormal);
  below = Low(denormal);
  if (RoundsUp(kept, below)) ++kept;  // kept < 2^63 here, so no wrap
  if (below != 0) flags |= kUnderflow | kPrecision;
  // Rounding up into the integer bit makes it the smallest normal.
  const std::uint16_t e = (kept & kIntegerBit) != 0 ? 1 : 0;
  return {kept, static_cast<std::uint16_t>(SignOf(negative) | e)};
}

// a + b for finite operands, with the signs given.
Extended80 AddFinite(Extended80 a, bool negA, Extended80 b, bool negB, std::uint16_t& flags);

// a + b for any operands.
Extended80 Sum(Extended80 a, Extended80 b, std::uint16_t& flags) {
  if (BothNormal(a, b)) return AddFinite(a, IsNegative(a), b, IsNegative(b), flags);
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return Invalid(flags);
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);

  const bool negA = IsNegative(a);
  const bool negB = IsNegative(b);
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kInfinity && kb == Kind::kInfinity) {
      return negA == negB ? Infinity(negA) : Invalid(flags);
    }
    if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= kDenormal;
    return Infinity(ka == Kind::kInfinity ? negA : negB);
  }
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= kDenormal;
  return AddFinite(a, negA, b, negB, flags);
}

Extended80 AddFinite(Extended80 a, bool negA, Extended80 b, bool negB, std::uint16_t& flags) {
  // Two spare bits on top for the carry, 62 below the last place.
  std::int32_t expA = ScaleExponent(a);
  std::int32_t expB = ScaleExponent(b);
  Wide sigA = Wide{a.significand} << 62;
  Wide sigB = Wide{b.significand} << 62;
  if (expA < expB || (expA == expB && sigA < sigB)) {
    std::swap(expA, expB);
    std::swap(sigA, sigB);
    std::swap(negA, negB);
  }
  sigB = ShiftRightJam(sigB, expA - expB);
  const Wide sum = negA == negB ? sigA + sigB : sigA - sigB;
  // An exact zero: the common sign of two zeros, otherwise +0.
  if (sum == 0) return Zero(negA && negB);
  return Round(negA, expA + 2, High(sum), Low(sum), flags);
}

// x / y for finite non-zero operands, normalised.
Extended80 DivideFinite(bool negative, Normalised x, Normalised y, std::uint16_t& flags) {
  // Both significands in [2^63, 2^64): the quotient's top 64 or 65 bits,
  // of which 64 are significant, then the bit after them and a sticky bit
  // for everything beyond. The top bit of x * 2^64 / y is x >= y; below it
  // one division of a remainder less than y by y. The next bit is whether
  // twice its remainder reaches y, and more follows unless that is exactly
  // y or zero. Two bits past the last place, the last of them sticky, round
  // to nearest the way the whole quotient does, tiny results too (they keep
  // fewer bits): the second division it took to form 64 more is not needed.
  const bool top = x.significand >= y.significand;
  const std::uint64_t left = top ? x.significand - y.significand : x.significand;
  const QuotientRemainder upper = DivideWide(left, 0, y.significand);
  const std::uint64_t rest = y.significand - upper.remainder;  // twice the remainder less y
  const bool next = upper.remainder >= rest;
  const bool remainder = next ? upper.remainder != rest : upper.remainder != 0;
  const Wide first = (Wide{top ? 1u : 0u} << 64) | upper.quotient;
  const Wide quotient = (first << 63) | (next ? Wide{1} << 62 : 0) | (remainder ? 1 : 0);
  return Round(negative, x.exponent - y.exponent + kBias, High(quotient), Low(quotient), flags);
}

}  // namespace

Extended80 FromInt32(std::int32_t v) {
  if (v == 0) return Zero(false);
  const bool negative = v < 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0 ? -std::int64_t{v} : std::int64_t{v});
  const int shift = std::countl_zero(magnitude);
  magnitude <<= shift;
  return {magnitude, static_cast<std::uint16_t>(SignOf(negative) | (kBias + 63 - shift))};
}

Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& flags) { return Sum(a, b, flags); }

Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& flags) {
  if (BothNormal(a, b)) {
    const Wide product = Product(a.significand, b.significand);
    return Round(IsNegative(a) != IsNegative(b), ExponentOf(a) + ExponentOf(b) - kBias + 1,
                 High(product), Low(product), flags);
  }
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return Invalid(flags);
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);

  const bool negative = IsNegative(a) != IsNegative(b);
  const bool denormal = ka == Kind::kDenormal || kb == Kind::kDenormal;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) return Invalid(flags);
    if (denormal) flags |= kDenormal;
    return Infinity(negative);
  }
  if (denormal) flags |= kDenormal;
  if (ka == Kind::kZero || kb == Kind::kZero) return Zero(negative);

  const Wide product = Product(a.significand, b.significand);
  return Round(negative, ScaleExponent(a) + ScaleExponent(b) - kBias + 1, High(product),
               Low(product), flags);
}

Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& flags) {
  if (BothNormal(a, b)) {
    return DivideFinite(IsNegative(a) != IsNegative(b), {a.significand, ExponentOf(a)},
                        {b.significand, ExponentOf(b)}, flags);
  }
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return Invalid(flags);
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);

  const bool negative = IsNegative(a) != IsNegative(b);
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity) return Invalid(flags);
    if (kb == Kind::kDenormal) flags |= kDenormal;
    return Infinity(negative);  // an infinite dividend wins even over a zero divisor
  }
  if (kb == Kind::kInfinity) {
    if (ka == Kind::kDenormal) flags |= kDenormal;
    return Zero(negative);
  }
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) return Invalid(flags);
    flags |= kZeroDivide;  // decided before the dividend is looked at
    return Infinity(negative);
  }
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= kDenormal;
  if (ka == Kind::kZero) return Zero(negative);

  return DivideFinite(negative, Normalise(a), Normalise(b), flags);
}

std::int32_t RoundToInt32(Extended80 x, std::uint16_t& flags) {
  const Kind k = Classify(x);
  if (k == Kind::kUnsupported || k == Kind::kInfinity || IsNaN(k)) {
    flags |= kInvalid;
    return kIntegerIndefinite;
  }
  if (k == Kind::kZero) return 0;

  // |x| = significand / 2^shift. (The unit's integer store does not flag
  // denormal operands: they only round to 0 with precision.)
  const std::int32_t shift = 63 - (ScaleExponent(x) - kBias);
  if (shift < 32) {  // |x| >= 2^32
    flags |= kInvalid;
    return kIntegerIndefinite;
  }
  std::uint64_t magnitude = 0;
  std::uint64_t below = 0;  // the fraction, scaled to 64 bits, bottom bit sticky
  if (shift < 64) {
    const auto n = static_cast<unsigned>(shift);
    magnitude = x.significand >> n;
    below = x.significand << (64 - n);
  } else {
    below = Low(ShiftRightJam(Wide{x.significand}, shift - 64));
  }
  if (RoundsUp(magnitude, below)) ++magnitude;
  const bool negative = IsNegative(x);
  if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) {
    flags |= kInvalid;
    return kIntegerIndefinite;
  }
  if (below != 0) flags |= kPrecision;
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

// In WebAssembly a 128-bit value that a call returns goes through memory,
// and a row's cosine takes some twenty of the fixed-point products MulHigh
// and MulHighShort: there they are always inlined (a tenth of the row's
// time). Elsewhere the compiler chooses; the value comes back in two
// registers.
#if defined(__wasm__)
#define TABRIX_WIDE_INLINE [[gnu::always_inline]] inline
#else
#define TABRIX_WIDE_INLINE
#endif

// Fixed point with 128 fraction bits: the high half of the 256-bit product.
TABRIX_WIDE_INLINE Wide MulHigh(Wide a, Wide b) {
  const std::uint64_t a1 = High(a);
  const std::uint64_t a0 = Low(a);
  const std::uint64_t b1 = High(b);
  const std::uint64_t b0 = Low(b);
  const Wide p00 = Product(a0, b0);
  const Wide p01 = Product(a0, b1);
  // The later terms of a series are below 2^-64: half the products.
  if (a1 == 0) return (p01 + (p00 >> 64)) >> 64;
  const Wide p10 = Product(a1, b0);
  const Wide p11 = Product(a1, b1);
  const Wide middle = (p00 >> 64) + Low(p01) + Low(p10);
  return p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// The series below divide each term by n(n + 1), one division after the
// other: most of the cosine's time went into them. So each divisor has its
// reciprocal, made once at compile time, (2^128 - 1) / d rounded down, and
// a quotient is the product's high half, corrected. That high half is at
// most the true quotient and less than it by under 2 (the reciprocal lacks
// less than (d + 1) / 2^128 of 1 / d, and the dividend is below 2^128), so
// at most two steps of one make it exact: the same terms as the divisions.
constexpr unsigned kReciprocals = 64;  // n below it; the series end by n = 37

constexpr std::array<Wide, kReciprocals> MakeReciprocals() {
  std::array<Wide, kReciprocals> table{};
  for (unsigned n = 1; n < kReciprocals; ++n) table[n] = ~Wide{0} / (Wide{n} * (n + 1));
  return table;
}

constexpr std::array<Wide, kReciprocals> kReciprocal = MakeReciprocals();

// term / (n(n + 1)), rounded down.
Wide DivideTerm(Wide term, unsigned n) {
  const std::uint64_t divisor = std::uint64_t{n} * (n + 1);
  if (n >= kReciprocals) return DivideBy(term, divisor);
  Wide quotient = MulHigh(term, kReciprocal[n]);
  Wide rest = term - ProductLow(quotient, divisor);
  while (rest >= divisor) {
    ++quotient;
    rest -= divisor;
  }
  return quotient;
}

// sin r for 0 <= r < 1, r and the result with 128 fraction bits: the
// Taylor series, whose terms shrink and alternate, so every partial sum
// stays between 0 and r. Error a few units of 2^-128.
Wide SineFixed(Wide r) {
  const Wide square = MulHigh(r, r);
  Wide term = r;
  Wide sum = r;
  for (unsigned n = 2; term != 0; n += 2) {
    term = DivideTerm(MulHigh(term, square), n);
    sum = (n / 2) % 2 != 0 ? sum - term : sum + term;
  }
  return sum;
}

// 1 - cos r for 0 <= r < 1, the same way: r^2/2! - r^4/4! + ...
Wide OneMinusCosineFixed(Wide r) {
  const Wide square = MulHigh(r, r);
  Wide term = square / 2;
  Wide sum = term;
  for (unsigned n = 3; term != 0; n += 2) {
    term = DivideTerm(MulHigh(term, square), n);
    sum = ((n + 1) / 2) % 2 == 0 ? sum - term : sum + term;
  }
  return sum;
}

// The fast way to the same two values: Horner's rule over the series'
// coefficients 1/n!, made at compile time, one product a step and no
// division. It is not the same arithmetic as the series above, so its
// 128-bit result differs from theirs in the last bits; the cosine uses it
// only where that cannot change the rounded result (AgreesOnRounding), and
// the series otherwise.
//
// The fast series stop where the first omitted term is below 2^-82 for
// every r <= PiOver4 (r^23/23! < 1.5e-25 for the sine, r^24/24! < 4.9e-27
// for the cosine; 2^-82 = 2.07e-25). Their products leave out the product
// of the low halves, so each is under two units of 2^-128 below the exact
// one; with the coefficients and r^2 (under one unit each) and every
// partial value in 0..1, the fast values are within 2^-82.4 + 32 units of
// the true ones. The series' are within about 64 units (a floor per
// product and per division, over at most 17 terms). So the two differ by
// less than 2^-82, well inside the margin of 2^-80 that AgreesOnRounding
// allows for.
constexpr unsigned kSineTerms = 10;    // 1/3!, 1/5!, ..., 1/21!
constexpr unsigned kCosineTerms = 11;  // 1/2!, 1/4!, ..., 1/22!

// floor((2^128 - 1) / n!) for n = first, first + 2, ...: 22! < 2^70 fits.
template <unsigned kCount>
constexpr std::array<Wide, kCount> MakeInverseFactorials(unsigned first) {
  std::array<Wide, kCount> table{};
  Wide factorial = 1;
  for (unsigned n = 2; n < first; ++n) factorial *= n;
  for (unsigned k = 0; k < kCount; ++k) {
    const unsigned n = first + 2 * k;
    factorial *= n;
    table[k] = ~Wide{0} / factorial;
    factorial *= n + 1;
  }
  return table;
}

constexpr std::array<Wide, kSineTerms> kSineCoefficient = MakeInverseFactorials<kSineTerms>(3);
constexpr std::array<Wide, kCosineTerms> kCosineCoefficient =
    MakeInverseFactorials<kCosineTerms>(2);

// a * b with 128 fraction bits, less than two units below MulHigh's: three
// partial products, or one when a < 2^-64.
TABRIX_WIDE_INLINE Wide MulHighShort(Wide a, Wide b) {
  const std::uint64_t a1 = High(a);
  const std::uint64_t a0 = Low(a);
  const std::uint64_t b1 = High(b);
  const Wide p01 = Product(a0, b1);
  if (a1 == 0) return p01 >> 64;
  const Wide p10 = Product(a1, Low(b));
  const Wide middle = Wide{Low(p01)} + Low(p10);
  return Product(a1, b1) + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// c[0] - s (c[1] - s (c[2] - ...)): the coefficients shrink faster than s
// (below 0.62) grows them back, so every step stays between 0 and c[k].
template <std::size_t kCount>
Wide Horner(const std::array<Wide, kCount>& c, Wide square) {
  Wide sum = c[kCount - 1];
  for (std::size_t k = kCount - 1; k-- > 0;) sum = c[k] - MulHighShort(sum, square);
  return sum;
}

// r - r^3/3! + r^5/5! - ...
Wide SineFast(Wide r) {
  const Wide square = MulHigh(r, r);
  return r - MulHighShort(MulHighShort(r, square), Horner(kSineCoefficient, square));
}

// r^2/2! - r^4/4! + ...
Wide OneMinusCosineFast(Wide r) {
  const Wide square = MulHigh(r, r);
  return MulHighShort(square, Horner(kCosineCoefficient, square));
}

// The division of the reduction, by a constant: (high * 2^64 + low) /
// kQuarterPi for high < kQuarterPi, without the division instruction, by
// the divisor's reciprocal floor((2^128 - 1) / kQuarterPi) - 2^64 (the
// divisor's top bit is set, so it fits in 64 bits). The quotient estimate
// from the product with it is at most one too large or too small, and the
// remainder tells which; quotient and remainder are exactly the
// division's (the usual two-by-one division with a reciprocal).
constexpr std::uint64_t kQuarterPiReciprocal =
    static_cast<std::uint64_t>(~Wide{0} / kQuarterPi - (Wide{1} << 64));

QuotientRemainder DivideByQuarterPi(std::uint64_t high, std::uint64_t low) {
  Wide estimate = Product(kQuarterPiReciprocal, high);
  estimate += MakeWide(high + 1, low);
  std::uint64_t quotient = High(estimate);
  std::uint64_t remainder = low - quotient * kQuarterPi;  // modulo 2^64
  if (remainder > Low(estimate)) {
    --quotient;
    remainder += kQuarterPi;
  }
  if (remainder >= kQuarterPi) {
    ++quotient;
    remainder -= kQuarterPi;
  }
  return {quotient, remainder};
}

// Whether two values within 2^-80 of each other (see above) round alike:
// true when the fast value, a 128-bit fraction, lies farther than that from
// every point half-way between two results. In units of its own last place
// (the bits below it scaled to 2^64), 2^-80 is 2^(48 + leading zeros); a
// result near a power of two is no concern, since the points half-way below
// and above it are a quarter and a half of a unit away, farther than the
// margin. Small values (below 2^-14), whose bits below the last place are
// too few to tell, go to the series.
bool AgreesOnRounding(Wide value) {
  constexpr int kMarginBits = 48;
  constexpr int kMostZeros = 13;  // the margin stays below a quarter of a unit
  if (value == 0) return false;
  const int zeros = LeadingZeros(value);
  if (zeros > kMostZeros) return false;
  const std::uint64_t below = Low(value << zeros);
  const std::uint64_t margin = std::uint64_t{1} << (kMarginBits + zeros);
  const std::uint64_t distance = below >= kHalf ? below - kHalf : kHalf - below;
  return distance > margin;
}

}  // namespace

Extended80 Cosine(Extended80 x, std::uint16_t& flags) {
  switch (Classify(x)) {
    case Kind::kUnsupported:
    case Kind::kInfinity:
      return Invalid(flags);
    case Kind::kQuietNaN:
      return x;
    case Kind::kSignalingNaN:
      flags |= kInvalid;
      return Quiet(x);
    case Kind::kZero:
      return kOne;
    case Kind::kDenormal:
      flags |= kDenormal | kPrecision;
      return kOne;
    case Kind::kNormal:
      break;
  }
  const std::int32_t e = ExponentOf(x);
  if (e - kBias >= 63) return Invalid(flags);
  flags |= kPrecision;  // the cosine of a non-zero number is irrational

  // |x| = significand * 2^(scale - 64), scale <= 63. Quotient and exact
  // remainder by PiOver4 = kQuarterPi * 2^-64; r has 128 fraction bits.
  const std::int32_t scale = e - (kBias - 1);
  std::uint64_t quotient = 0;
  Wide r = 0;
  if (scale >= 0) {
    // The dividend's high half is below 2^63, so below the divisor.
    const Wide dividend = Wide{x.significand} << scale;
    const QuotientRemainder reduced = DivideByQuarterPi(High(dividend), Low(dividend));
    quotient = reduced.quotient;
    r = Wide{reduced.remainder} << 64;
  } else if (scale > -128) {
    // |x| < 1/2 < PiOver4: no reduction; bits below 2^-128 cannot move a
    // cosine this close to 1.
    r = (Wide{x.significand} << 63) >> (-1 - scale);
  }

  // cos |x| = sin(|x| + pi/2): the octant of that sine.
  const unsigned octant = static_cast<unsigned>(quotient + 2) & 7;
  if ((octant & 1) != 0) r = (Wide{kQuarterPi} << 64) - r;  // exact: both have 64 fraction bits
  const bool negative = octant >= 4;
  if ((octant & 3) == 0 || (octant & 3) == 3) {
    Wide s = SineFast(r);
    if (!AgreesOnRounding(s)) s = SineFixed(r);
    return Round(negative, kBias - 1, High(s), Low(s), flags);
  }
  const Wide fast = OneMinusCosineFast(r);
  const Wide c = AgreesOnRounding(-fast) ? fast : OneMinusCosineFixed(r);
  if (c == 0) return {kIntegerBit, static_cast<std::uint16_t>(SignOf(negative) | 0x3FFF)};
  const Wide value = -c;  // 2^128 - c: the cosine with 128 fraction bits
  return Round(negative, kBias - 1, High(value), Low(value), flags);
}

}  // namespace tabrix::arith::soft
