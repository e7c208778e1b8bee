#pragma once
// What the processor this build is for offers the arithmetic: whether it
// has the floating-point unit with its 80-bit format, as the compiler's
// long double. The one place that asks; the hosts answer Has().unit from
// it, and the arithmetic (arith/unit.hpp) builds its unit operations only
// where it says so.

// An x86 processor, and a long double of the unit's 64-bit significand
// (under some ABIs it is the 8-byte double, or a 128-bit format of
// software).
#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
#define TABRIX_HOST_UNIT 1
#else
#define TABRIX_HOST_UNIT 0
#endif

namespace tabrix::host {

constexpr bool kUnitPresent = TABRIX_HOST_UNIT != 0;

}  // namespace tabrix::host
