#include "arith/row_value.hpp"

#include "arith/soft_extended.hpp"
#include "arith/unit.hpp"

namespace tabrix::arith {

namespace {

// An IEEE single, converted exactly; the constants are normal numbers.
constexpr Extended80 FromSingle(std::uint32_t bits) {
  std::uint32_t exponent = bits >> 23 & 0xFF;
  std::uint64_t fraction = bits & 0x7FFFFF;
  Extended80 x;
  x.significand = std::uint64_t{1} << 63 | fraction << 40;
  x.signExponent = static_cast<std::uint16_t>(exponent - 127 + kExponentBias);
  if ((bits >> 31) != 0) x.signExponent |= kSignBit;
  return x;
}

constexpr Extended80 kOne = FromSingle(0x3F800000);
constexpr Extended80 kOneHalf = FromSingle(0x3F000000);
constexpr Extended80 kTwoHundredFiftyFive = FromSingle(0x437F0000);

using Step = RowStep;

constexpr std::uint16_t kErrorInvalid = 207;
constexpr std::uint16_t kErrorZeroDivide = 200;
constexpr std::uint16_t kErrorOverflow = 205;
constexpr std::uint16_t kErrorUnderflow = 206;

// The exceptions that end the process: those the control word leaves
// unmasked, but a denormal operand, which never ends it.
constexpr std::uint16_t FatalExceptions(std::uint16_t controlWord) {
  return static_cast<std::uint16_t>(~controlWord & kAllExceptions & ~kDenormal);
}

// The first fatal exception pending, in the order invalid, division by
// zero, overflow, underflow, others.
std::uint16_t ErrorFor(std::uint16_t pending, std::uint16_t fatalExceptions) {
  std::uint16_t unmasked = pending & fatalExceptions;
  if (unmasked == 0) return 0;
  if ((unmasked & kInvalid) != 0) return kErrorInvalid;
  if ((unmasked & kZeroDivide) != 0) return kErrorZeroDivide;
  if ((unmasked & kOverflow) != 0) return kErrorOverflow;
  if ((unmasked & kUnderflow) != 0) return kErrorUnderflow;
  return kErrorInvalid;
}

// The unit keeps its values in its own format between the steps. Step by
// step: the exceptions are cleared before the row and read after each step,
// which tells the failing step, but each read waits for its step to finish.
struct UnitOps {
  using Value = unit::Value;
  static constexpr bool kEachStep = true;
  static void BeginRow() { unit::ClearExceptions(); }
  static Value FromBits(Extended80 x) { return unit::FromBits(x); }
  static Extended80 ToBits(Value v) { return unit::ToBits(v); }
  static Value FromInt32(std::int32_t v) { return unit::FromInt32(v); }
  static Value Add(Value a, Value b, std::uint16_t& f) { return unit::Add(a, b, f); }
  static Value Mul(Value a, Value b, std::uint16_t& f) { return unit::Mul(a, b, f); }
  static Value Div(Value a, Value b, std::uint16_t& f) { return unit::Div(a, b, f); }
  static Value Cosine(Value x, std::uint16_t& f) { return unit::Cosine(x, f); }
  static std::int32_t RoundToInt32(Value x, std::uint16_t& f) { return unit::RoundToInt32(x, f); }
  static runtime::ErrorLocation Location(Step step) { return kUnitSites[step]; }
};

// The same steps as one chain: the unit runs them back to back and the
// sticky exceptions are read once, after the last (Pending). Nothing is
// cleared either: an exception left from before the row only sends it to
// the step-by-step replay, which clears first. The chain computes the same
// values as the steps; it only cannot say which step failed, so a row whose
// chain ends with a fatal exception pending, or with a store out of range,
// is computed again by UnitOps (ComputeRowValue). That costs a row that ends
// the process anyway, and saves about half of every other row's time.
struct UnitChainOps : UnitOps {
  static constexpr bool kEachStep = false;
  static void BeginRow() {}
  static Value Add(Value a, Value b, std::uint16_t&) { return unit::Add(a, b); }
  static Value Mul(Value a, Value b, std::uint16_t&) { return unit::Mul(a, b); }
  static Value Div(Value a, Value b, std::uint16_t&) { return unit::Div(a, b); }
  static Value Cosine(Value x, std::uint16_t&) { return unit::Cosine(x); }
  static std::int32_t RoundToInt32(Value x, std::uint16_t& f) {
    std::int32_t r = unit::RoundToInt32(x);
    f |= unit::Pending();
    return r;
  }
};

constexpr std::uint16_t Replace(std::uint16_t flags, std::uint16_t from, std::uint16_t to) {
  return static_cast<std::uint16_t>((flags & ~from) | to);
}

bool IsZero(Extended80 x) { return x.significand == 0 && ExponentOf(x) == 0; }
bool IsNaN(Extended80 x) { return ExponentOf(x) == kExponentMask && (x.significand << 1) != 0; }

// The software arithmetic classifies two failures as the unit does not: a
// division by zero is one even when the dividend is zero too, and an integer
// result out of range is an overflow.
struct SoftwareOps {
  using Value = Extended80;
  static constexpr bool kEachStep = true;
  static void BeginRow() {}
  static Value FromBits(Extended80 x) { return x; }
  static Extended80 ToBits(Value v) { return v; }
  static Extended80 FromInt32(std::int32_t v) { return soft::FromInt32(v); }
  static Extended80 Add(Extended80 a, Extended80 b, std::uint16_t& f) { return soft::Add(a, b, f); }
  static Extended80 Mul(Extended80 a, Extended80 b, std::uint16_t& f) { return soft::Mul(a, b, f); }
  static Extended80 Div(Extended80 a, Extended80 b, std::uint16_t& f) {
    std::uint16_t own = 0;
    Extended80 r = soft::Div(a, b, own);
    if (IsZero(a) && IsZero(b)) own = Replace(own, kInvalid, kZeroDivide);
    f |= own;
    return r;
  }
  static Extended80 Cosine(Extended80 x, std::uint16_t& f) { return soft::Cosine(x, f); }
  static std::int32_t RoundToInt32(Extended80 x, std::uint16_t& f) {
    std::uint16_t own = 0;
    std::int32_t r = soft::RoundToInt32(x, own);
    if ((own & kInvalid) != 0 && !IsNaN(x)) own = Replace(own, kInvalid, kOverflow);
    f |= own;
    return r;
  }
  static runtime::ErrorLocation Location(Step step) { return kSoftwareSites[step]; }
};

template <class Ops>
RowValue Compute(std::uint16_t controlWord, std::int16_t paso, std::int16_t pasos) {
  RowValue row{};
  std::uint16_t flags = 0;
  const std::uint16_t fatal = FatalExceptions(controlWord);
  // Without a check after each step, only the end says whether a step
  // failed; the caller then computes the row again step by step.
  auto failed = [&](Step step) {
    if constexpr (Ops::kEachStep) {
      row.error = ErrorFor(flags, fatal);
      if (row.error != 0) row.location = Ops::Location(step);
      return row.error != 0;
    } else {
      return false;
    }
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
  // Both exact: a has at most 40 significant bits here. The halving is a
  // product with one half: its exact value is the quotient by two, so its
  // rounding and its exceptions are the quotient's too, whatever a is, and
  // a product is the cheaper operation for either arithmetic.
  a = Ops::Mul(a, Ops::FromBits(kOneHalf), flags);
  if (failed(kHalve)) return row;
  a = Ops::Mul(a, Ops::FromBits(kTwoHundredFiftyFive), flags);
  if (failed(kScale)) return row;
  if (!store(a, kSecondStoreSite)) return row;
  a = load();
  row.valor = Ops::RoundToInt32(a, flags);
  if constexpr (Ops::kEachStep) {
    failed(kRound);
  } else {
    row.error = ErrorFor(flags, fatal);
  }
  return row;
}

}  // namespace

RowValue ComputeRowValue(const Arithmetic& arith, std::int16_t paso, std::int16_t pasos) {
  if (arith.kind == ArithmeticKind::SoftwareArithmetic) {
    return Compute<SoftwareOps>(arith.controlWord, paso, pasos);
  }
  RowValue row = Compute<UnitChainOps>(arith.controlWord, paso, pasos);
  if (row.error == 0) return row;
  return Compute<UnitOps>(arith.controlWord, paso, pasos);
}

namespace {

// The unit answers its initialisation with the control word its class
// loads; an absent one leaves the word read back unchanged.
bool ProbeUnit() { return (unit::Initialise() & 0x0F3F) == 0x033F; }

}  // namespace

void StartArithmetic(runtime::RunTime& rt, Arithmetic& arith) {
  // A host without the unit has none to select, whatever the variable says.
  const bool hostHasUnit = rt.host->Has().unit;
  bool unit;
  if (const char* value = rt.host->Variable("87")) {
    unit = hostHasUnit && (value[0] == 'Y' || value[0] == 'y');
  } else {
    unit = hostHasUnit && ProbeUnit();
  }
  if (unit) {
    arith.kind = ArithmeticKind::UnitArithmetic;
    arith.controlWord = kControlWord387;
    unit::Initialise();
  } else {
    arith.kind = ArithmeticKind::SoftwareArithmetic;
    arith.controlWord = kControlWordSoftware;
  }
  // The software arithmetic keeps its working storage on the stack.
  rt.stackLimit = arith.kind == ArithmeticKind::SoftwareArithmetic ? kSoftwareStackLimit : 0;
}

namespace {

// Where the warm-up's values go, so that their work is not dropped too.
volatile std::int32_t warmUpSum = 0;

}  // namespace

void WarmUpRows(std::int16_t rows) {
  const Arithmetic software{ArithmeticKind::SoftwareArithmetic, kControlWordSoftware};
  std::int32_t sum = 0;
  for (std::int16_t paso = 0; paso < rows; ++paso) {
    sum += ComputeRowValue(software, paso, INT16_MAX).valor;
  }
  warmUpSum = sum;
}

}  // namespace tabrix::arith
