#pragma once
// The software arithmetic: the 80-bit extended format computed with integers
// only, bit for bit as the floating-point unit computes it with a 64-bit
// significand, rounding to nearest (ties to even) and every exception
// masked. Each operation returns the unit's masked response and ORs the
// exceptions the unit would have raised into `flags`; it never clears any.
//
// Encodings the unit refuses as operands (unnormals, pseudo-NaNs and
// pseudo-infinities) are refused here the same way: invalid operation and
// the real indefinite. Pseudo-denormals are accepted like the unit does,
// as denormals of exponent 1.

#include <cstdint>

#include "arith/extended80.hpp"

namespace tabrix::arith::soft {

// The real indefinite: the quiet NaN every masked invalid operation returns.
inline constexpr Extended80 kRealIndefinite{0xC000000000000000, 0xFFFF};

// The integer indefinite: what an invalid conversion to a 32-bit integer stores.
inline constexpr std::int32_t kIntegerIndefinite = INT32_MIN;

// The one rounding routine every operation ends in. The exact value is
//   (high + low / 2^64) * 2^(exponent - 16383 - 63),
// so `exponent` is the biased exponent of the top bit of `high`; the operand
// need not be normalised, and the caller ORs any bits it dropped into the
// bottom bit of `low`. The value is rounded to a 64-bit significand, to
// nearest with ties to even. Overflow gives the infinity of the sign (overflow
// and precision). A result that is still below the smallest normal after
// rounding with an unbounded exponent is tiny: it is rounded again at the
// denormal precision, and flagged underflow and precision only if that loses
// bits. A zero value gives the zero of the sign.
Extended80 RoundAndPack(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low,
                        std::uint16_t& flags);

Extended80 FromInt32(std::int32_t v);  // exact; 0 gives +0
Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Sub(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Sqrt(Extended80 a, std::uint16_t& flags);
Extended80 Negate(Extended80 a);  // flips the sign bit of anything, NaNs too; no flags

// The ordered comparison of a with b: -1 less, 0 equal (+0 equals -0),
// +1 greater, 2 unordered. Any NaN operand is an invalid operation, quiet or
// not; a denormal operand raises denormal.
int Compare(Extended80 a, Extended80 b, std::uint16_t& flags);

// Rounds to nearest, ties to even. A NaN, an infinity or a value that rounds
// outside the 32-bit range is invalid and gives kIntegerIndefinite. A
// denormal is not flagged as one (it rounds to 0, inexact).
std::int32_t RoundToInt32(Extended80 x, std::uint16_t& flags);

// The cosine, reduced by the extended pi / 4 the way the unit's partial
// remainder does it (see docs/soft_extended.md). Zero and denormals give 1;
// every other finite argument raises precision. A quiet NaN is returned as it
// is, a signalling one quieted (invalid); an infinity or |x| >= 2^63 is
// invalid and gives the real indefinite.
Extended80 Cosine(Extended80 x, std::uint16_t& flags);

}  // namespace tabrix::arith::soft
