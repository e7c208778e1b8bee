#pragma once
// The floating-point unit itself, one operation at a time, with the
// exceptions cleared before it and read after it: the reference the software
// arithmetic is measured against. The unit runs as the program runs it:
// every exception masked, a 64-bit significand, rounding to nearest.
//
// Where there is no unit (arith::unit::kPresent is false) every operation
// traps: a test that calls them skips first.

#include <cstdint>
#include <cstring>
#include <utility>

#include "arith/extended80.hpp"
#include "arith/unit.hpp"
#include "extended_draw.hpp"

namespace tabrix::testing_support::x87 {

using arith::Extended80;

// A result and the exceptions the operation raised.
struct Result {
  Extended80 value;
  std::uint16_t flags;
};

// A value in the unit's format, and back: long double is that format only
// where the unit is present.
inline long double ToUnit(Extended80 x) {
  long double v = 0;
  std::memcpy(&v, &x.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, 2);
  return v;
}

inline Extended80 FromUnit(long double v) {
  Extended80 x;
  std::memcpy(&x.significand, &v, 8);
  std::memcpy(&x.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return x;
}

#if TABRIX_HOST_UNIT

inline void Initialise() {
  const std::uint16_t control = 0x037F;  // all masked, 64-bit precision, to nearest
  asm volatile("fninit\n\tfldcw %0" ::"m"(control) : "memory");
}

// Each operation runs between clearing the exceptions and reading them: the
// operands are volatile loads after the clear and the result a volatile
// store before the read, or the whole sequence is one asm.
[[gnu::noinline]] inline Result Binary(Op op, Extended80 a, Extended80 b) {
  volatile long double x = ToUnit(a);
  volatile long double y = ToUnit(b);
  volatile long double r = 0;
  asm volatile("fnclex" ::: "memory");
  switch (op) {
    case Op::kAdd:
      r = x + y;
      break;
    case Op::kMul:
      r = x * y;
      break;
    case Op::kDiv:
      r = x / y;
      break;
  }
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status)::"memory");
  return {FromUnit(r), static_cast<std::uint16_t>(status & arith::kAllExceptions)};
}

// The unit's own cosine instruction.
[[gnu::noinline]] inline Result Cosine(Extended80 a) {
  const long double in = ToUnit(a);
  long double out = 0;
  std::uint16_t status = 0;
  asm volatile("fnclex\n\tfldt %2\n\tfcos\n\tfstpt %0\n\tfnstsw %1"
               : "=m"(out), "=m"(status)
               : "m"(in)
               : "memory");
  return {FromUnit(out), static_cast<std::uint16_t>(status & arith::kAllExceptions)};
}

[[gnu::noinline]] inline std::pair<std::int32_t, std::uint16_t> RoundToInt32(Extended80 a) {
  const long double in = ToUnit(a);
  std::int32_t out = 0;
  std::uint16_t status = 0;
  asm volatile("fnclex\n\tfldt %2\n\tfistpl %0\n\tfnstsw %1"
               : "=m"(out), "=m"(status)
               : "m"(in)
               : "memory");
  return {out, static_cast<std::uint16_t>(status & arith::kAllExceptions)};
}

[[gnu::noinline]] inline Result FromInt32(std::int32_t v) {
  long double out = 0;
  std::uint16_t status = 0;
  asm volatile("fnclex\n\tfildl %2\n\tfstpt %0\n\tfnstsw %1"
               : "=m"(out), "=m"(status)
               : "m"(v)
               : "memory");
  return {FromUnit(out), static_cast<std::uint16_t>(status & arith::kAllExceptions)};
}

#else

[[noreturn]] inline void Absent() { __builtin_trap(); }
inline void Initialise() { Absent(); }
inline Result Binary(Op, Extended80, Extended80) { Absent(); }
inline Result Cosine(Extended80) { Absent(); }
inline std::pair<std::int32_t, std::uint16_t> RoundToInt32(Extended80) { Absent(); }
inline Result FromInt32(std::int32_t) { Absent(); }

#endif

}  // namespace tabrix::testing_support::x87
