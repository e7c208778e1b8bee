#pragma once
// The processor's floating-point unit. The unit runs with its exceptions
// masked, rounding to nearest and a 64-bit significand; the caller decides
// which of the reported exceptions end the process.
//
// Each operation comes in two forms. The checked one reads the status word
// after the operation and reports the exceptions pending in the unit; that
// read waits for the operation to finish, so a chain of checked operations
// runs one at a time. The plain one only issues the operation: the unit's
// exceptions are sticky, so one Pending() after a chain tells whether any
// step of it raised one, at the price of not telling which.
//
// Values stay in the unit's own format (long double) between operations:
// moving them through memory in pieces costs more than the operations.

#include <cstdint>
#include <cstring>

#include "arith/extended80.hpp"
#include "host/processor.hpp"

namespace tabrix::arith::unit {

// Whether this build has the unit (host/processor.hpp asks the compiler).
constexpr bool kPresent = host::kUnitPresent;

// Initialises the unit (empty stack, no pending exception, the precision
// and rounding of the arithmetic) and returns the control word it loaded
// by itself.
std::uint16_t Initialise();

// Clears the pending exceptions: a caller that needs to know which
// operation raised one clears before a sequence (clearing is slow; reading
// is not).
void ClearExceptions();

using Value = long double;

// The unit's 10 bytes are the first ones of its long double; without the
// unit the copies are never made (the software arithmetic runs).
inline Value FromBits(Extended80 x) {
  Value v = 0;
  if constexpr (kPresent) {
    static_assert(sizeof(Value) >= 10, "the unit's format takes 10 bytes");
    std::memcpy(&v, &x.significand, sizeof x.significand);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, sizeof x.signExponent);
  }
  return v;
}

inline Extended80 ToBits(Value v) {
  Extended80 x;
  if constexpr (kPresent) {
    std::memcpy(&x.significand, &v, sizeof x.significand);
    std::memcpy(&x.signExponent, reinterpret_cast<const char*>(&v) + 8, sizeof x.signExponent);
  }
  return x;
}

#if TABRIX_HOST_UNIT

// Each operation, and each operation with its read of the status word, is
// one volatile asm statement: none is moved across another, nor across a
// read. The forms used keep the second operand where it is (no pop), so
// the compiler's view of the register stack holds.

inline Value FromInt32(std::int32_t v) { return static_cast<Value>(v); }  // exact

// The exceptions pending in the unit, raised since the last clear.
inline std::uint16_t Pending() {
  std::uint16_t status;
  asm volatile("fnstsw %%ax" : "=a"(status));
  return status & kAllExceptions;
}

// The plain forms.
inline Value Add(Value a, Value b) {
  asm volatile("fadd %%st(1), %%st" : "=t"(a) : "0"(a), "u"(b));
  return a;
}

inline Value Mul(Value a, Value b) {
  asm volatile("fmul %%st(1), %%st" : "=t"(a) : "0"(a), "u"(b));
  return a;
}

inline Value Div(Value a, Value b) {
  asm volatile("fdiv %%st(1), %%st" : "=t"(a) : "0"(a), "u"(b));
  return a;
}

// The unit's own cosine instruction; its arguments here lie in 0 to pi,
// far inside the range it reduces by itself.
inline Value Cosine(Value x) {
  asm volatile("fcos" : "=t"(x) : "0"(x));
  return x;
}

// Stores with the rounding of the control word: to nearest, ties to even.
// Out of range, or a NaN, is an invalid operation.
inline std::int32_t RoundToInt32(Value x) {
  std::int32_t result = 0;
  asm volatile("fistpl %0" : "=m"(result) : "t"(x) : "st");
  return result;
}

// The checked forms.
inline Value Add(Value a, Value b, std::uint16_t& flags) {
  std::uint16_t status;
  asm volatile("fadd %%st(1), %%st\n\tfnstsw %%ax" : "=t"(a), "=a"(status) : "0"(a), "u"(b));
  flags |= status & kAllExceptions;
  return a;
}

inline Value Mul(Value a, Value b, std::uint16_t& flags) {
  std::uint16_t status;
  asm volatile("fmul %%st(1), %%st\n\tfnstsw %%ax" : "=t"(a), "=a"(status) : "0"(a), "u"(b));
  flags |= status & kAllExceptions;
  return a;
}

inline Value Div(Value a, Value b, std::uint16_t& flags) {
  std::uint16_t status;
  asm volatile("fdiv %%st(1), %%st\n\tfnstsw %%ax" : "=t"(a), "=a"(status) : "0"(a), "u"(b));
  flags |= status & kAllExceptions;
  return a;
}

inline Value Cosine(Value x, std::uint16_t& flags) {
  std::uint16_t status;
  asm volatile("fcos\n\tfnstsw %%ax" : "=t"(x), "=a"(status) : "0"(x));
  flags |= status & kAllExceptions;
  return x;
}

inline std::int32_t RoundToInt32(Value x, std::uint16_t& flags) {
  std::int32_t result = 0;
  std::uint16_t status;
  asm volatile("fistpl %0\n\tfnstsw %%ax" : "=m"(result), "=a"(status) : "t"(x) : "st");
  flags |= status & kAllExceptions;
  return result;
}

#else

// Without the unit nothing here is called: the software arithmetic is
// chosen at start-up whatever the environment says.
inline Value FromInt32(std::int32_t) { __builtin_trap(); }
inline std::uint16_t Pending() { __builtin_trap(); }
inline Value Add(Value, Value) { __builtin_trap(); }
inline Value Mul(Value, Value) { __builtin_trap(); }
inline Value Div(Value, Value) { __builtin_trap(); }
inline Value Cosine(Value) { __builtin_trap(); }
inline std::int32_t RoundToInt32(Value) { __builtin_trap(); }
inline Value Add(Value, Value, std::uint16_t&) { __builtin_trap(); }
inline Value Mul(Value, Value, std::uint16_t&) { __builtin_trap(); }
inline Value Div(Value, Value, std::uint16_t&) { __builtin_trap(); }
inline Value Cosine(Value, std::uint16_t&) { __builtin_trap(); }
inline std::int32_t RoundToInt32(Value, std::uint16_t&) { __builtin_trap(); }

#endif

}  // namespace tabrix::arith::unit
