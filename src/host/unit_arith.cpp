#include "host/unit_arith.hpp"

#include <cstring>

namespace tabrix::host::unit {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Masks every exception, 64-bit precision, rounding to nearest.
constexpr std::uint16_t kWorkingControlWord = 0x037F;

long double ToUnit(Extended80 x) {
  long double v = 0;
  std::memcpy(&v, &x.significand, sizeof x.significand);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, sizeof x.signExponent);
  return v;
}

Extended80 FromUnit(long double v) {
  Extended80 x;
  std::memcpy(&x.significand, &v, sizeof x.significand);
  std::memcpy(&x.signExponent, reinterpret_cast<const char*>(&v) + 8, sizeof x.signExponent);
  return x;
}

// The operands are loaded from memory after the exceptions are cleared, and
// the result is stored before they are read, so the compiler cannot move
// the operation across either.
void ClearExceptions() { asm volatile("fnclex" ::: "memory"); }

std::uint16_t Exceptions() {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status)::"memory");
  return status & kAllExceptions;
}

}  // namespace

std::uint16_t Initialise() {
  std::uint16_t word = kWorkingControlWord;
  std::uint16_t readBack = 0;
  asm volatile("fninit\n\tfldcw %1\n\tfnstcw %0" : "=m"(readBack) : "m"(word) : "memory");
  return readBack;
}

Extended80 FromInt32(std::int32_t v) { return FromUnit(static_cast<long double>(v)); }

[[gnu::noinline]] Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& flags) {
  volatile long double x = ToUnit(a), y = ToUnit(b);
  ClearExceptions();
  volatile long double r = x + y;
  flags |= Exceptions();
  return FromUnit(r);
}

[[gnu::noinline]] Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& flags) {
  volatile long double x = ToUnit(a), y = ToUnit(b);
  ClearExceptions();
  volatile long double r = x * y;
  flags |= Exceptions();
  return FromUnit(r);
}

[[gnu::noinline]] Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& flags) {
  volatile long double x = ToUnit(a), y = ToUnit(b);
  ClearExceptions();
  volatile long double r = x / y;
  flags |= Exceptions();
  return FromUnit(r);
}

// The unit's own cosine instruction; its arguments here lie in 0 to pi,
// far inside the range it reduces by itself.
[[gnu::noinline]] Extended80 Cosine(Extended80 x, std::uint16_t& flags) {
  volatile long double v = ToUnit(x);
  ClearExceptions();
  long double in = v;
  long double out;
  asm volatile("fcos" : "=t"(out) : "0"(in));
  volatile long double r = out;
  flags |= Exceptions();
  return FromUnit(r);
}

// Stores with the rounding of the control word: to nearest, ties to even.
// Out of range, or a NaN, is an invalid operation.
[[gnu::noinline]] std::int32_t RoundToInt32(Extended80 x, std::uint16_t& flags) {
  volatile long double v = ToUnit(x);
  ClearExceptions();
  long double in = v;
  std::int32_t result = 0;
  asm volatile("fistpl %0" : "=m"(result) : "t"(in) : "st", "memory");
  flags |= Exceptions();
  return result;
}

#else

// Without the unit nothing here is called: the software arithmetic is
// chosen at start-up whatever the environment says.
std::uint16_t Initialise() { return 0; }
Extended80 FromInt32(std::int32_t) { __builtin_trap(); }
Extended80 Add(Extended80, Extended80, std::uint16_t&) { __builtin_trap(); }
Extended80 Mul(Extended80, Extended80, std::uint16_t&) { __builtin_trap(); }
Extended80 Div(Extended80, Extended80, std::uint16_t&) { __builtin_trap(); }
Extended80 Cosine(Extended80, std::uint16_t&) { __builtin_trap(); }
std::int32_t RoundToInt32(Extended80, std::uint16_t&) { __builtin_trap(); }

#endif

}  // namespace tabrix::host::unit
