#pragma once
// The value of one row of the table: the cosine of paso * pi / (pasos - 1),
// mapped from -1..1 onto 0..255, by a fixed sequence of extended-precision
// steps with two stores into Real6, which decide the tie of the middle row.

#include <cstdint>

#include "runtime/run_time.hpp"
#include "table/real6.hpp"

namespace tabrix::table {

// Who carries out the arithmetic for the run.
enum class ArithmeticKind : std::uint8_t { UnitArithmetic, SoftwareArithmetic };

// The arithmetic as StartArithmetic leaves it for the run.
struct Arithmetic {
  ArithmeticKind kind;
  std::uint16_t controlWord;  // the exceptions it leaves unmasked end the process
};

constexpr std::uint16_t kControlWord387 = 0x1332;  // the unit of the 80387 class and later
constexpr std::uint16_t kControlWordSoftware = 0x1330;

// pi rounded to nearest at 64 bits, from its bytes in ascending address
// order: 35 C2 68 21 A2 DA 0F C9 00 40.
constexpr host::Extended80 PiExtended{0xC90FDAA22168C235, 0x4000};

// The row's value, or the run-time error that ends the process instead.
struct RowValue {
  Real6 cosPlusOne;  // escala as the first store left it
  Real6 escala;      // as the second store left it
  std::int32_t valor;
  std::uint16_t error;  // 0, or the run-time error number
  runtime::ErrorLocation location;
};

// Computes row paso of pasos rows. Nothing is carried from one row to the
// next. A failing step ends the computation there, with error set.
RowValue ComputeRowValue(const Arithmetic& arith, std::int16_t paso, std::int16_t pasos);

// Chooses the arithmetic from the environment and the host, and loads the
// control word.
void StartArithmetic(runtime::RunTime& rt, Arithmetic& arith);

}  // namespace tabrix::table
