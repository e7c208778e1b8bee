#include "table/row_value.hpp"

#include "host/unit_arith.hpp"
#include "runtime/soft_extended.hpp"

namespace tabrix::table {

namespace {

using host::Extended80;

// An IEEE single, converted exactly; the constants are normal numbers.
constexpr Extended80 FromSingle(std::uint32_t bits) {
  std::uint32_t exponent = bits >> 23 & 0xFF;
  std::uint64_t fraction = bits & 0x7FFFFF;
  Extended80 x;
  x.significand = std::uint64_t{1} << 63 | fraction << 40;
  x.signExponent = static_cast<std::uint16_t>(exponent - 127 + host::kExponentBias);
  if ((bits >> 31) != 0) x.signExponent |= host::kSignBit;
  return x;
}

constexpr Extended80 kOne = FromSingle(0x3F800000);
constexpr Extended80 kTwo = FromSingle(0x40000000);
constexpr Extended80 kTwoHundredFiftyFive = FromSingle(0x437F0000);

// The steps of the computation that can raise an exception, in order.
enum Step { kMulPi, kDivAngle, kCosine, kAddOne, kHalve, kScale, kRound, kStepCount };

// Where each step's failure is reported. The unit names the operation's own
// place, normalised (the module is the place divided by 16); the software
// arithmetic the place right behind its call, in module 0. A range error of
// either store is reported behind the call of the store.
constexpr std::uint16_t kUnitPlaces[kStepCount] = {0x2B17, 0x2B1D, 0x2B22, 0x2B27,
                                                   0x2B3A, 0x2B40, 0x2B4D};
constexpr std::uint16_t kSoftwarePlaces[kStepCount] = {0x0A3C, 0x0A47, 0x0A4F, 0x0A5A,
                                                       0x0A71, 0x0A7C, 0x0A8B};
constexpr runtime::ErrorLocation kFirstStoreSite{0, 0x01D2};
constexpr runtime::ErrorLocation kSecondStoreSite{0, 0x01E6};

constexpr std::uint16_t kErrorInvalid = 207;
constexpr std::uint16_t kErrorZeroDivide = 200;
constexpr std::uint16_t kErrorOverflow = 205;
constexpr std::uint16_t kErrorUnderflow = 206;

// The first unmasked exception pending, in the order invalid, division by
// zero, overflow, underflow, others. A denormal operand never ends the
// process.
std::uint16_t ErrorFor(std::uint16_t pending, std::uint16_t controlWord) {
  std::uint16_t unmasked = pending & ~controlWord & host::kAllExceptions & ~host::kDenormal;
  if (unmasked == 0) return 0;
  if ((unmasked & host::kInvalid) != 0) return kErrorInvalid;
  if ((unmasked & host::kZeroDivide) != 0) return kErrorZeroDivide;
  if ((unmasked & host::kOverflow) != 0) return kErrorOverflow;
  if ((unmasked & host::kUnderflow) != 0) return kErrorUnderflow;
  return kErrorInvalid;
}

// The unit keeps its values in its own format between the steps.
struct UnitOps {
  using Value = host::unit::Value;
  static void BeginRow() { host::unit::ClearExceptions(); }
  static Value FromBits(Extended80 x) { return host::unit::FromBits(x); }
  static Extended80 ToBits(Value v) { return host::unit::ToBits(v); }
  static Value FromInt32(std::int32_t v) { return host::unit::FromInt32(v); }
  static Value Add(Value a, Value b, std::uint16_t& f) { return host::unit::Add(a, b, f); }
  static Value Mul(Value a, Value b, std::uint16_t& f) { return host::unit::Mul(a, b, f); }
  static Value Div(Value a, Value b, std::uint16_t& f) { return host::unit::Div(a, b, f); }
  static Value Cosine(Value x, std::uint16_t& f) { return host::unit::Cosine(x, f); }
  static std::int32_t RoundToInt32(Value x, std::uint16_t& f) {
    return host::unit::RoundToInt32(x, f);
  }
  static runtime::ErrorLocation Location(Step step) {
    std::uint16_t place = kUnitPlaces[step];
    return {static_cast<std::uint16_t>(place >> 4), static_cast<std::uint16_t>(place & 15)};
  }
};

constexpr std::uint16_t Replace(std::uint16_t flags, std::uint16_t from, std::uint16_t to) {
  return static_cast<std::uint16_t>((flags & ~from) | to);
}

bool IsZero(Extended80 x) { return x.significand == 0 && host::ExponentOf(x) == 0; }
bool IsNaN(Extended80 x) {
  return host::ExponentOf(x) == host::kExponentMask && (x.significand << 1) != 0;
}

// The software arithmetic classifies two failures as the unit does not: a
// division by zero is one even when the dividend is zero too, and an integer
// result out of range is an overflow.
struct SoftwareOps {
  using Value = Extended80;
  static void BeginRow() {}
  static Value FromBits(Extended80 x) { return x; }
  static Extended80 ToBits(Value v) { return v; }
  static Extended80 FromInt32(std::int32_t v) { return runtime::soft::FromInt32(v); }
  static Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& f) {
    return runtime::soft::Add(a, b, f);
  }
  static Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& f) {
    return runtime::soft::Mul(a, b, f);
  }
  static Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& f) {
    std::uint16_t own = 0;
    Extended80 r = runtime::soft::Div(a, b, own);
    if (IsZero(a) && IsZero(b)) own = Replace(own, host::kInvalid, host::kZeroDivide);
    f |= own;
    return r;
  }
  static Extended80 Cosine(Extended80 x, std::uint16_t& f) { return runtime::soft::Cosine(x, f); }
  static std::int32_t RoundToInt32(Extended80 x, std::uint16_t& f) {
    std::uint16_t own = 0;
    std::int32_t r = runtime::soft::RoundToInt32(x, own);
    if ((own & host::kInvalid) != 0 && !IsNaN(x))
      own = Replace(own, host::kInvalid, host::kOverflow);
    f |= own;
    return r;
  }
  static runtime::ErrorLocation Location(Step step) { return {0, kSoftwarePlaces[step]}; }
};

template <class Ops>
RowValue Compute(std::uint16_t controlWord, std::int16_t paso, std::int16_t pasos) {
  RowValue row{};
  std::uint16_t flags = 0;
  auto failed = [&](Step step) {
    row.error = ErrorFor(flags, controlWord);
    if (row.error != 0) row.location = Ops::Location(step);
    return row.error != 0;
  };
  auto store = [&](typename Ops::Value x, runtime::ErrorLocation site) {
    if (StoreReal6(Ops::ToBits(x), row.escala)) return true;
    row.error = kErrorOverflow;
    row.location = site;
    return false;
  };
  auto load = [&] { return Ops::FromBits(LoadReal6(row.escala)); };

  Ops::BeginRow();
  auto a = Ops::FromInt32(paso);
  a = Ops::Mul(a, Ops::FromBits(PiExtended), flags);
  if (failed(kMulPi)) return row;
  auto b = Ops::FromInt32(std::int32_t{pasos} - 1);
  a = Ops::Div(a, b, flags);  // the angle; 0 / 0 for a table of one row
  if (failed(kDivAngle)) return row;
  a = Ops::Cosine(a, flags);
  if (failed(kCosine)) return row;
  a = Ops::Add(a, Ops::FromBits(kOne), flags);
  if (failed(kAddOne)) return row;
  if (!store(a, kFirstStoreSite)) return row;
  row.cosPlusOne = row.escala;
  a = load();
  // Both exact: a has at most 40 significant bits here.
  a = Ops::Div(a, Ops::FromBits(kTwo), flags);
  if (failed(kHalve)) return row;
  a = Ops::Mul(a, Ops::FromBits(kTwoHundredFiftyFive), flags);
  if (failed(kScale)) return row;
  if (!store(a, kSecondStoreSite)) return row;
  a = load();
  row.valor = Ops::RoundToInt32(a, flags);
  failed(kRound);
  return row;
}

}  // namespace

RowValue ComputeRowValue(const Arithmetic& arith, std::int16_t paso, std::int16_t pasos) {
  if (arith.kind == ArithmeticKind::SoftwareArithmetic) {
    return Compute<SoftwareOps>(arith.controlWord, paso, pasos);
  }
  return Compute<UnitOps>(arith.controlWord, paso, pasos);
}

namespace {

// The value of the first "87=" string of the environment, or null.
const char* Variable87(const char* const* environment) {
  for (const char* const* e = environment; *e != nullptr; ++e) {
    const char* s = *e;
    if (s[0] == '8' && s[1] == '7' && s[2] == '=') return s + 3;
  }
  return nullptr;
}

// The unit answers its initialisation with the control word its class
// loads; an absent one leaves the word read back unchanged.
bool ProbeUnit() { return host::unit::kPresent && (host::unit::Initialise() & 0x0F3F) == 0x033F; }

constexpr std::uint16_t kSoftwareStackLimit = 0xE6;  // its working storage

}  // namespace

void StartArithmetic(runtime::RunTime& rt, Arithmetic& arith) {
  bool unit;
  if (const char* value = Variable87(rt.host->Environment())) {
    // Y or y, told by the character code with bit 5 cleared.
    unit = (static_cast<unsigned char>(value[0]) & ~0x20u) == 0x59;
  } else {
    unit = ProbeUnit();
  }
  // A host without the unit's format has no unit to select.
  if (!host::unit::kPresent) unit = false;
  if (unit) {
    arith.kind = ArithmeticKind::UnitArithmetic;
    arith.controlWord = kControlWord387;
    host::unit::Initialise();
  } else {
    arith.kind = ArithmeticKind::SoftwareArithmetic;
    arith.controlWord = kControlWordSoftware;
    rt.stackLimit = kSoftwareStackLimit;
  }
}

}  // namespace tabrix::table
