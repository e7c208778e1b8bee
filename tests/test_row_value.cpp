// The row values: the fixed sequence of extended steps with its two stores.

#include "arith/row_value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/processor.hpp"
#include "runtime_fixture.hpp"

namespace tabrix::arith {
namespace {

const Arithmetic kUnit{ArithmeticKind::UnitArithmetic, kControlWord387};
const Arithmetic kSoftware{ArithmeticKind::SoftwareArithmetic, kControlWordSoftware};

std::vector<int> Values(const Arithmetic& arith, std::int16_t pasos) {
  std::vector<int> values;
  for (std::int16_t paso = 0; paso < pasos; ++paso) {
    RowValue row = ComputeRowValue(arith, paso, pasos);
    EXPECT_EQ(row.error, 0) << pasos << " " << paso;
    values.push_back(row.valor);
  }
  return values;
}

constexpr const char* kNoUnit = "no floating-point unit on this host";

class RowValueTest : public ::testing::TestWithParam<Arithmetic> {
 protected:
  void SetUp() override {
    if (GetParam().kind == ArithmeticKind::UnitArithmetic && !host::kUnitPresent) {
      GTEST_SKIP() << kNoUnit;
    }
  }
};

TEST_P(RowValueTest, WholeTables) {
  struct Case {
    std::int16_t pasos;
    std::vector<int> values;
  } cases[] = {
      {2, {255, 0}},
      {3, {255, 128, 0}},
      {4, {255, 191, 64, 0}},
      {5, {255, 218, 128, 37, 0}},
      {9, {255, 245, 218, 176, 128, 79, 37, 10, 0}},
      {16, {255, 252, 244, 231, 213, 191, 167, 141, 114, 88, 64, 42, 24, 11, 3, 0}},
      {17, {255, 253, 245, 234, 218, 198, 176, 152, 128, 103, 79, 57, 37, 21, 10, 2, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Values(GetParam(), c.pasos), c.values) << c.pasos;
}

TEST_P(RowValueTest, NamedRowsOf256Steps) {
  struct Case {
    std::int16_t paso;
    int valor;
  } cases[] = {{0, 255},   {1, 255},  {64, 217}, {127, 128},
               {128, 127}, {191, 38}, {254, 0},  {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(ComputeRowValue(GetParam(), c.paso, 256).valor, c.valor);
}

TEST_P(RowValueTest, MiddleRowOfEveryOddCountIsTheTie) {
  // 27 is the first count where double precision without the stores gives
  // 127 here; the stores make it exactly 127.5, which rounds to 128.
  RowValue row27 = ComputeRowValue(GetParam(), 13, 27);
  EXPECT_EQ(row27.escala, (Real6{{0x87, 0, 0, 0, 0, 0x7F}}));
  EXPECT_EQ(row27.valor, 128);
  int wrong = 0;
  for (int pasos = 3; pasos <= 32767; pasos += 2) {
    RowValue row = ComputeRowValue(GetParam(), static_cast<std::int16_t>((pasos - 1) / 2),
                                   static_cast<std::int16_t>(pasos));
    if (row.valor != 128 || row.error != 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_P(RowValueTest, LastRowIsZeroAndFirstRow255) {
  for (int pasos : {2, 3, 100, 1000, 29587, 32767}) {
    auto p = static_cast<std::int16_t>(pasos);
    EXPECT_EQ(ComputeRowValue(GetParam(), 0, p).valor, 255);
    EXPECT_EQ(ComputeRowValue(GetParam(), static_cast<std::int16_t>(p - 1), p).valor, 0);
  }
}

TEST_P(RowValueTest, RowsClosestToATie) {
  EXPECT_EQ(ComputeRowValue(GetParam(), 12859, 29587).valor, 153);
  EXPECT_EQ(ComputeRowValue(GetParam(), 16727, 29587).valor, 102);
  EXPECT_EQ(ComputeRowValue(GetParam(), 3742, 4271).valor, 10);
}

std::string KindName(const ::testing::TestParamInfo<Arithmetic>& param) {
  return param.param.kind == ArithmeticKind::UnitArithmetic ? "Unit" : "Software";
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RowValueTest, ::testing::Values(kUnit, kSoftware), KindName);

class RowValueUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kUnitPresent) GTEST_SKIP() << kNoUnit;
  }
};

TEST_F(RowValueUnit, EscalaStepByStepForFiveSteps) {
  struct Case {
    std::int16_t paso;
    Real6 cosPlusOne;
    Real6 escala;
    int valor;
  } cases[] = {
      {0, {{0x82, 0, 0, 0, 0, 0}}, {{0x88, 0x00, 0x00, 0x00, 0x00, 0x7F}}, 255},
      {1, {{0x81, 0xFD, 0x99, 0x79, 0x82, 0x5A}}, {{0x88, 0x63, 0x20, 0xF7, 0xA7, 0x59}}, 218},
      {2, {{0x81, 0, 0, 0, 0, 0}}, {{0x87, 0x00, 0x00, 0x00, 0x00, 0x7F}}, 128},
      {3, {{0x7F, 0x0C, 0x98, 0x19, 0xF6, 0x15}}, {{0x86, 0x74, 0x7E, 0x23, 0x60, 0x15}}, 37},
      {4, {{0, 0, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    RowValue row = ComputeRowValue(kUnit, c.paso, 5);
    EXPECT_EQ(row.cosPlusOne, c.cosPlusOne) << c.paso;
    EXPECT_EQ(row.escala, c.escala) << c.paso;
    EXPECT_EQ(row.valor, c.valor) << c.paso;
  }
}

TEST_F(RowValueUnit, OneStepIsAnInvalidOperationAtTheDivision) {
  RowValue row = ComputeRowValue(kUnit, 0, 1);
  EXPECT_EQ(row.error, 207);
  EXPECT_NE(row.location.module, 0);
  EXPECT_LT(row.location.position, 0x10);
}

// The unit's exceptions are sticky and a row only reads them at its end: one
// left pending from before (here by the failing row of a table of one step,
// then by a division by zero of the test's own) must cost a row its speed,
// never its value or an error of its own.
TEST_F(RowValueUnit, AnExceptionPendingBeforeTheRowChangesNothing) {
  const RowValue clean = ComputeRowValue(kUnit, 3, 5);
  ASSERT_EQ(clean.error, 0);
  auto same = [&](const RowValue& row, const char* what) {
    EXPECT_EQ(row.error, 0) << what;
    EXPECT_EQ(row.cosPlusOne, clean.cosPlusOne) << what;
    EXPECT_EQ(row.escala, clean.escala) << what;
    EXPECT_EQ(row.valor, clean.valor) << what;
  };
  EXPECT_EQ(ComputeRowValue(kUnit, 0, 1).error, 207);
  same(ComputeRowValue(kUnit, 3, 5), "after a failed row");
  volatile long double zero = 0;
  volatile long double quotient = 1 / zero;
  static_cast<void>(quotient);
  same(ComputeRowValue(kUnit, 3, 5), "after a division by zero");
  same(ComputeRowValue(kUnit, 3, 5), "once cleared again");
}

}  // namespace
}  // namespace tabrix::arith

namespace tabrix::arith {
namespace {

// The variable 87 decides the arithmetic; a table of one step then fails
// with the number and the form of site of the kind chosen. On a host
// without the unit every value gives the software arithmetic.
TEST(StartArithmetic, TheVariable87DecidesAndOneStepFailsByItsKind) {
  struct Case {
    std::vector<std::string> environment;
    ArithmeticKind kind;  // on a host with the unit
    std::uint16_t controlWord;
    std::uint16_t stackLimit;
    std::uint16_t error;
  } cases[] = {
      {{"87=Y"}, ArithmeticKind::UnitArithmetic, 0x1332, 0, 207},
      {{"87=y"}, ArithmeticKind::UnitArithmetic, 0x1332, 0, 207},
      {{"87=Yes please"}, ArithmeticKind::UnitArithmetic, 0x1332, 0, 207},
      {{"87=N"}, ArithmeticKind::SoftwareArithmetic, 0x1330, 230, 200},
      {{"87="}, ArithmeticKind::SoftwareArithmetic, 0x1330, 230, 200},
      {{"87=\xD9"}, ArithmeticKind::SoftwareArithmetic, 0x1330, 230, 200},
      {{"87=\xF9"}, ArithmeticKind::SoftwareArithmetic, 0x1330, 230, 200},
      {{"HOME=/", "87=n", "87=Y"}, ArithmeticKind::SoftwareArithmetic, 0x1330, 230, 200},
      {{"X87=N", "870=N"}, ArithmeticKind::UnitArithmetic, 0x1332, 0, 207},
      {{}, ArithmeticKind::UnitArithmetic, 0x1332, 0, 207},
  };
  for (bool hostHasUnit : {true, false}) {
    if (hostHasUnit && !host::kUnitPresent) continue;  // no unit to select here
    for (const Case& c : cases) {
      testing::RuntimeFixture fx;
      fx.host.environment = c.environment;
      fx.host.capabilities.unit = hostHasUnit;
      Arithmetic arith{};
      StartArithmetic(fx.rt, arith);
      std::string what = (c.environment.empty() ? "none" : c.environment.back()) +
                         (hostHasUnit ? "" : ", no unit");
      bool unit = hostHasUnit && c.kind == ArithmeticKind::UnitArithmetic;
      EXPECT_EQ(arith.kind, unit ? c.kind : ArithmeticKind::SoftwareArithmetic) << what;
      EXPECT_EQ(arith.controlWord, unit ? c.controlWord : 0x1330) << what;
      EXPECT_EQ(fx.rt.stackLimit, unit ? c.stackLimit : 230) << what;
      RowValue row = ComputeRowValue(arith, 0, 1);
      EXPECT_EQ(row.error, unit ? c.error : 200) << what;
      if (unit) {
        EXPECT_NE(row.location.module, 0) << what;
        EXPECT_LT(row.location.position, 0x10) << what;
      } else {
        EXPECT_EQ(row.location.module, 0) << what;
        EXPECT_NE(row.location.position, 0) << what;
      }
    }
  }
}

}  // namespace
}  // namespace tabrix::arith

namespace tabrix::arith {
namespace {

// The two kinds give the same value on every row of the smaller tables; the
// sweep tool covers every table there is.
TEST(RowValueKinds, SameValueOnEveryRowUpTo400Steps) {
  if (!host::kUnitPresent) GTEST_SKIP() << kNoUnit;
  int differing = 0;
  for (int pasos = 2; pasos <= 400; ++pasos) {
    for (int paso = 0; paso < pasos; ++paso) {
      auto p = static_cast<std::int16_t>(paso);
      auto n = static_cast<std::int16_t>(pasos);
      RowValue unit = ComputeRowValue(kUnit, p, n);
      RowValue soft = ComputeRowValue(kSoftware, p, n);
      if (unit.valor != soft.valor || unit.error != 0 || soft.error != 0) {
        ADD_FAILURE() << pasos << " " << paso << ": " << unit.valor << " " << soft.valor;
        if (++differing == 10) return;
      }
    }
  }
}

}  // namespace
}  // namespace tabrix::arith
