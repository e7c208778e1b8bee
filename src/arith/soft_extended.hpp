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

Extended80 FromInt32(std::int32_t v);  // exact; 0 gives +0
Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& flags);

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
