#include "runtime/soft_extended.hpp"

#include <array>
#include <bit>
#include <utility>

namespace tabrix::runtime::soft {

namespace {

// A typedef: an alias declaration cannot carry __extension__, which keeps
// -Wpedantic quiet about the type.
__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

constexpr std::uint64_t kIntegerBit = 0x8000000000000000;
constexpr std::uint64_t kQuietBit = 0x4000000000000000;
constexpr std::uint64_t kHalf = 0x8000000000000000;  // of the bits below the last place
constexpr std::int32_t kBias = host::kExponentBias;
constexpr std::int32_t kInfinityExponent = host::kExponentMask;
constexpr Extended80 kOne{kIntegerBit, 0x3FFF};

// PiExtended / 4 = kQuarterPi * 2^-64, the significand of the extended pi
// (exponent field 0x4000) two places lower.
constexpr std::uint64_t kQuarterPi = 0xC90FDAA22168C235;

enum class Kind { kZero, kDenormal, kNormal, kInfinity, kQuietNaN, kSignalingNaN, kUnsupported };

Kind Classify(Extended80 x) {
  const std::uint16_t e = host::ExponentOf(x);
  const bool integerBit = (x.significand & kIntegerBit) != 0;
  if (e == 0) return x.significand == 0 ? Kind::kZero : Kind::kDenormal;
  if (e == kInfinityExponent) {
    if (!integerBit) return Kind::kUnsupported;  // pseudo-infinity or pseudo-NaN
    if (x.significand == kIntegerBit) return Kind::kInfinity;
    return (x.significand & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignalingNaN;
  }
  return integerBit ? Kind::kNormal : Kind::kUnsupported;  // unnormal
}

constexpr bool IsNaN(Kind k) { return k == Kind::kQuietNaN || k == Kind::kSignalingNaN; }

// The exponent a finite value is scaled by: denormals (and pseudo-denormals)
// share the exponent of the smallest normals.
std::int32_t ScaleExponent(Extended80 x) {
  const std::int32_t e = host::ExponentOf(x);
  return e == 0 ? 1 : e;
}

std::uint16_t SignOf(bool negative) { return negative ? host::kSignBit : std::uint16_t{0}; }

Extended80 Zero(bool negative) { return {0, SignOf(negative)}; }

Extended80 Infinity(bool negative) {
  return {kIntegerBit, static_cast<std::uint16_t>(SignOf(negative) | kInfinityExponent)};
}

Extended80 Invalid(std::uint16_t& flags) {
  flags |= host::kInvalid;
  return kRealIndefinite;
}

Extended80 Quiet(Extended80 nan) { return {nan.significand | kQuietBit, nan.signExponent}; }

// At least one of a and b is a NaN and neither is unsupported. A signalling
// NaN is invalid. Of two NaNs the one with the larger significand wins (a
// quiet one therefore beats a signalling one); of two equal significands
// the positive one. The winner comes back quiet.
Extended80 PropagateNaN(Extended80 a, Kind ka, Extended80 b, Kind kb, std::uint16_t& flags) {
  if (ka == Kind::kSignalingNaN || kb == Kind::kSignalingNaN) flags |= host::kInvalid;
  if (!IsNaN(kb)) return Quiet(a);
  if (!IsNaN(ka)) return Quiet(b);
  if (a.significand != b.significand) return Quiet(a.significand > b.significand ? a : b);
  return Quiet(host::IsNegative(a) ? b : a);
}

Wide MakeWide(std::uint64_t high, std::uint64_t low) { return (Wide{high} << 64) | low; }
std::uint64_t High(Wide v) { return static_cast<std::uint64_t>(v >> 64); }
std::uint64_t Low(Wide v) { return static_cast<std::uint64_t>(v); }

// The quotient and the remainder of (high * 2^64 + low) / divisor, for
// high < divisor, so that the quotient fits in 64 bits. The arithmetic's
// divisions are all of this kind; a division of two 128-bit numbers is a
// call to a general routine that takes several times as long. On x86-64 it
// is the processor's own 128-by-64 division, one instruction.
struct QuotientRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

QuotientRemainder DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
#if defined(__x86_64__)
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
  return {quotient, remainder};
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

Extended80 AddSigned(Extended80 a, Extended80 b, bool subtract, std::uint16_t& flags) {
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return Invalid(flags);
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);

  bool negA = host::IsNegative(a);
  bool negB = host::IsNegative(b) != subtract;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kInfinity && kb == Kind::kInfinity) {
      return negA == negB ? Infinity(negA) : Invalid(flags);
    }
    if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= host::kDenormal;
    return Infinity(ka == Kind::kInfinity ? negA : negB);
  }
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= host::kDenormal;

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
  return RoundAndPack(negA, expA + 2, High(sum), Low(sum), flags);
}

}  // namespace

Extended80 RoundAndPack(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low,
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
    flags |= host::kOverflow | host::kPrecision;
    return Infinity(negative);
  }
  if (roundedExponent >= 1) {
    if (below != 0) flags |= host::kPrecision;
    return {kept, static_cast<std::uint16_t>(SignOf(negative) | roundedExponent)};
  }

  // Tiny: round the exact value again at the denormal's place.
  const Wide denormal = ShiftRightJam(sig, 1 - exponent);
  kept = High(denormal);
  below = Low(denormal);
  if (RoundsUp(kept, below)) ++kept;  // kept < 2^63 here, so no wrap
  if (below != 0) flags |= host::kUnderflow | host::kPrecision;
  // Rounding up into the integer bit makes it the smallest normal.
  const std::uint16_t e = (kept & kIntegerBit) != 0 ? 1 : 0;
  return {kept, static_cast<std::uint16_t>(SignOf(negative) | e)};
}

Extended80 FromInt32(std::int32_t v) {
  if (v == 0) return Zero(false);
  const bool negative = v < 0;
  std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0 ? -std::int64_t{v} : std::int64_t{v});
  const int shift = std::countl_zero(magnitude);
  magnitude <<= shift;
  return {magnitude, static_cast<std::uint16_t>(SignOf(negative) | (kBias + 63 - shift))};
}

Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& flags) {
  return AddSigned(a, b, false, flags);
}

Extended80 Sub(Extended80 a, Extended80 b, std::uint16_t& flags) {
  return AddSigned(a, b, true, flags);
}

Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& flags) {
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return Invalid(flags);
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);

  const bool negative = host::IsNegative(a) != host::IsNegative(b);
  const bool denormal = ka == Kind::kDenormal || kb == Kind::kDenormal;
  if (ka == Kind::kInfinity || kb == Kind::kInfinity) {
    if (ka == Kind::kZero || kb == Kind::kZero) return Invalid(flags);
    if (denormal) flags |= host::kDenormal;
    return Infinity(negative);
  }
  if (denormal) flags |= host::kDenormal;
  if (ka == Kind::kZero || kb == Kind::kZero) return Zero(negative);

  const Wide product = Wide{a.significand} * b.significand;
  return RoundAndPack(negative, ScaleExponent(a) + ScaleExponent(b) - kBias + 1, High(product),
                      Low(product), flags);
}

Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& flags) {
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return Invalid(flags);
  if (IsNaN(ka) || IsNaN(kb)) return PropagateNaN(a, ka, b, kb, flags);

  const bool negative = host::IsNegative(a) != host::IsNegative(b);
  if (ka == Kind::kInfinity) {
    if (kb == Kind::kInfinity) return Invalid(flags);
    if (kb == Kind::kDenormal) flags |= host::kDenormal;
    return Infinity(negative);  // an infinite dividend wins even over a zero divisor
  }
  if (kb == Kind::kInfinity) {
    if (ka == Kind::kDenormal) flags |= host::kDenormal;
    return Zero(negative);
  }
  if (kb == Kind::kZero) {
    if (ka == Kind::kZero) return Invalid(flags);
    flags |= host::kZeroDivide;  // decided before the dividend is looked at
    return Infinity(negative);
  }
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= host::kDenormal;
  if (ka == Kind::kZero) return Zero(negative);

  // Both significands in [2^63, 2^64): 128 quotient bits, of which 64 or 65
  // are significant, and the last remainder for the sticky bit. The top bit
  // of x * 2^64 / y is x >= y; below it two divisions of a remainder,
  // each less than y, by y.
  const Normalised x = Normalise(a);
  const Normalised y = Normalise(b);
  const bool top = x.significand >= y.significand;
  const std::uint64_t left = top ? x.significand - y.significand : x.significand;
  const QuotientRemainder upper = DivideWide(left, 0, y.significand);
  const QuotientRemainder lower = DivideWide(upper.remainder, 0, y.significand);
  const std::uint64_t second = lower.quotient;
  const bool remainder = lower.remainder != 0;
  const Wide first = (Wide{top ? 1u : 0u} << 64) | upper.quotient;
  const Wide quotient = (first << 63) | (second >> 1) | ((second & 1) != 0 || remainder ? 1 : 0);
  return RoundAndPack(negative, x.exponent - y.exponent + kBias, High(quotient), Low(quotient),
                      flags);
}

Extended80 Sqrt(Extended80 a, std::uint16_t& flags) {
  const Kind k = Classify(a);
  if (k == Kind::kUnsupported) return Invalid(flags);
  if (k == Kind::kSignalingNaN) {
    flags |= host::kInvalid;
    return Quiet(a);
  }
  if (k == Kind::kQuietNaN || k == Kind::kZero) return a;  // sqrt(-0) is -0
  if (host::IsNegative(a)) return Invalid(flags);
  if (k == Kind::kInfinity) return a;
  if (k == Kind::kDenormal) flags |= host::kDenormal;

  // a = m * 2^(e - 63) with m in [2^63, 2^64). Shift m up by 63 or 64 so the
  // power of two left over is even; the root of the shifted m, in
  // [2^63, 2^64), is found bit by bit.
  const Normalised x = Normalise(a);
  const std::int32_t e = x.exponent - kBias;
  const unsigned up = (e & 1) != 0 ? 64 : 63;
  const Wide radicand = Wide{x.significand} << up;
  std::uint64_t root = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const std::uint64_t candidate = root | (std::uint64_t{1} << bit);
    if (Wide{candidate} * candidate <= radicand) root = candidate;
  }
  // The true root exceeds `root` by a fraction that is never exactly one
  // half: it is above one half exactly when the remainder exceeds `root`.
  const Wide remainder = radicand - Wide{root} * root;
  const std::uint64_t below = remainder == 0     ? 0
                              : remainder > root ? 0xC000000000000000
                                                 : 0x4000000000000000;
  const std::int32_t half = (e - 63 - static_cast<std::int32_t>(up)) / 2;
  return RoundAndPack(false, kBias + 63 + half, root, below, flags);
}

Extended80 Negate(Extended80 a) {
  return {a.significand, static_cast<std::uint16_t>(a.signExponent ^ host::kSignBit)};
}

int Compare(Extended80 a, Extended80 b, std::uint16_t& flags) {
  const Kind ka = Classify(a);
  const Kind kb = Classify(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported || IsNaN(ka) || IsNaN(kb)) {
    flags |= host::kInvalid;
    return 2;
  }
  if (ka == Kind::kDenormal || kb == Kind::kDenormal) flags |= host::kDenormal;
  if (ka == Kind::kZero && kb == Kind::kZero) return 0;
  const bool negA = host::IsNegative(a);
  const bool negB = host::IsNegative(b);
  if (negA != negB) return negA ? -1 : 1;
  // Same sign: order the magnitudes by scale, then significand.
  const Wide magA = MakeWide(static_cast<std::uint64_t>(ScaleExponent(a)), a.significand);
  const Wide magB = MakeWide(static_cast<std::uint64_t>(ScaleExponent(b)), b.significand);
  if (magA == magB) return 0;
  return (magA > magB) != negA ? 1 : -1;
}

std::int32_t RoundToInt32(Extended80 x, std::uint16_t& flags) {
  const Kind k = Classify(x);
  if (k == Kind::kUnsupported || k == Kind::kInfinity || IsNaN(k)) {
    flags |= host::kInvalid;
    return kIntegerIndefinite;
  }
  if (k == Kind::kZero) return 0;

  // |x| = significand / 2^shift. (The unit's integer store does not flag
  // denormal operands: they only round to 0 with precision.)
  const std::int32_t shift = 63 - (ScaleExponent(x) - kBias);
  if (shift < 32) {  // |x| >= 2^32
    flags |= host::kInvalid;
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
  const bool negative = host::IsNegative(x);
  if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) {
    flags |= host::kInvalid;
    return kIntegerIndefinite;
  }
  if (below != 0) flags |= host::kPrecision;
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

// Fixed point with 128 fraction bits: the high half of the 256-bit product.
Wide MulHigh(Wide a, Wide b) {
  const std::uint64_t a1 = High(a);
  const std::uint64_t a0 = Low(a);
  const std::uint64_t b1 = High(b);
  const std::uint64_t b0 = Low(b);
  const Wide p00 = Wide{a0} * b0;
  const Wide p01 = Wide{a0} * b1;
  // The later terms of a series are below 2^-64: half the products.
  if (a1 == 0) return (p01 + (p00 >> 64)) >> 64;
  const Wide p10 = Wide{a1} * b0;
  const Wide p11 = Wide{a1} * b1;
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
  Wide rest = term - quotient * divisor;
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

}  // namespace

Extended80 Cosine(Extended80 x, std::uint16_t& flags) {
  switch (Classify(x)) {
    case Kind::kUnsupported:
    case Kind::kInfinity:
      return Invalid(flags);
    case Kind::kQuietNaN:
      return x;
    case Kind::kSignalingNaN:
      flags |= host::kInvalid;
      return Quiet(x);
    case Kind::kZero:
      return kOne;
    case Kind::kDenormal:
      flags |= host::kDenormal | host::kPrecision;
      return kOne;
    case Kind::kNormal:
      break;
  }
  const std::int32_t e = host::ExponentOf(x);
  if (e - kBias >= 63) return Invalid(flags);
  flags |= host::kPrecision;  // the cosine of a non-zero number is irrational

  // |x| = significand * 2^(scale - 64), scale <= 63. Quotient and exact
  // remainder by PiOver4 = kQuarterPi * 2^-64; r has 128 fraction bits.
  const std::int32_t scale = e - (kBias - 1);
  std::uint64_t quotient = 0;
  Wide r = 0;
  if (scale >= 0) {
    // The dividend's high half is below 2^63, so below the divisor.
    const Wide dividend = Wide{x.significand} << scale;
    const QuotientRemainder reduced = DivideWide(High(dividend), Low(dividend), kQuarterPi);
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
    const Wide s = SineFixed(r);
    return RoundAndPack(negative, kBias - 1, High(s), Low(s), flags);
  }
  const Wide c = OneMinusCosineFixed(r);
  if (c == 0) return {kIntegerBit, static_cast<std::uint16_t>(SignOf(negative) | 0x3FFF)};
  const Wide value = -c;  // 2^128 - c: the cosine with 128 fraction bits
  return RoundAndPack(negative, kBias - 1, High(value), Low(value), flags);
}

}  // namespace tabrix::runtime::soft
