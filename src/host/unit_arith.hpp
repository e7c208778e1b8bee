#pragma once
// The processor's floating-point unit, one operation per call, each
// reporting the exceptions it raised. The unit runs with its exceptions
// masked, rounding to nearest and a 64-bit significand; the caller decides
// which of the reported exceptions end the process.

#include <cstdint>

#include "host/extended80.hpp"

namespace tabrix::host::unit {

// Whether this host has the unit and its format is long double.
constexpr bool kPresent =
#if defined(__x86_64__) || defined(__i386__)
    true;
#else
    false;
#endif

// Initialises the unit (empty stack, no pending exception, the precision
// and rounding of the arithmetic) and returns the control word read back.
std::uint16_t Initialise();

Extended80 FromInt32(std::int32_t v);
Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& flags);
Extended80 Cosine(Extended80 x, std::uint16_t& flags);
std::int32_t RoundToInt32(Extended80 x, std::uint16_t& flags);

}  // namespace tabrix::host::unit
