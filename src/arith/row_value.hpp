#pragma once
// The value of one row of the table: the cosine of paso * pi / (pasos - 1),
// mapped from -1..1 onto 0..255, by a fixed sequence of extended-precision
// steps with two stores into Real6, which decide the tie of the middle row.

#include <cstdint>

#include "arith/real6.hpp"
#include "runtime/run_time.hpp"

namespace tabrix::arith {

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
constexpr Extended80 PiExtended{0xC90FDAA22168C235, 0x4000};

// ---- The row's error sites ---------------------------------------------------
//
// The steps of a row's value that can raise an exception, in order, and
// the site each one's failure is reported at. The unit names the
// operation's own site in the program's code, normalised (CodeSite); the
// software arithmetic the site right behind its call, in module 0. A range
// error of either store into Real6 is reported behind the call of the
// store in the main flow, whose sites lie between the header's and the
// row line's (table/sites.hpp). Users see them in the error line, so each
// is fixed.
enum RowStep { kMulPi, kDivAngle, kCosine, kAddOne, kHalve, kScale, kRound, kRowStepCount };
constexpr runtime::ErrorLocation kUnitSites[kRowStepCount] = {
    runtime::CodeSite(0x2B17), runtime::CodeSite(0x2B1D), runtime::CodeSite(0x2B22),
    runtime::CodeSite(0x2B27), runtime::CodeSite(0x2B3A), runtime::CodeSite(0x2B40),
    runtime::CodeSite(0x2B4D)};
constexpr runtime::ErrorLocation kSoftwareSites[kRowStepCount] = {
    runtime::Site(0x0A3C), runtime::Site(0x0A47), runtime::Site(0x0A4F), runtime::Site(0x0A5A),
    runtime::Site(0x0A71), runtime::Site(0x0A7C), runtime::Site(0x0A8B)};
constexpr runtime::ErrorLocation kFirstStoreSite = runtime::Site(0x01D2);
constexpr runtime::ErrorLocation kSecondStoreSite = runtime::Site(0x01E6);

// Kept free at the bottom of the stack for the software arithmetic's
// working storage, while it runs (the run-time's stack limit).
constexpr std::uint16_t kSoftwareStackLimit = 0x00E6;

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

// Computes rows 0 to rows - 1 of a table of INT16_MAX rows with the
// software arithmetic and drops them, for a host whose code runs faster
// once it has run a while: the work is done whatever the optimiser sees.
void WarmUpRows(std::int16_t rows);

}  // namespace tabrix::arith
