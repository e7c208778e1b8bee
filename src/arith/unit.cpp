/*
 * Resets the floating-point unit and clears its sticky exceptions; a build without the unit gets
 * versions that do nothing.
 */
#include "arith/unit.hpp"

namespace tabrix::arith::unit {

#if TABRIX_HOST_UNIT

namespace {

// Masks every exception, 64-bit precision, rounding to nearest.
constexpr std::uint16_t kWorkingControlWord = 0x037F;

}  // namespace

void ClearExceptions() { asm volatile("fnclex" ::: "memory"); }

std::uint16_t Initialise() {
  std::uint16_t word = kWorkingControlWord;
  std::uint16_t initial = 0;
  // The store sits between the two because fldcw overwrites what fninit loaded.
  asm volatile("fninit\n\tfnstcw %0\n\tfldcw %1" : "=m"(initial) : "m"(word) : "memory");
  return initial;
}

#else

std::uint16_t Initialise() { return 0; }
void ClearExceptions() {}

#endif

}  // namespace tabrix::arith::unit
