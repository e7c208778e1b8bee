// The whole wave from the half table: examples/pic16-sine-pwm.asm plays
// the table on a PIC16F877A's PWM from Timer2's interrupt, one step to
// CCPR1L each PWM period. gpsim runs it for two whole periods and a little
// more, logging every write to CCPR1L, and the first two periods of writes
// must be the table's rows in the wave's order: a whole period is 2N - 2
// steps, step j of the cosine is row j up to N - 1 and row 2N - 2 - j after
// it, and the sine is the cosine a quarter period, (N - 1) / 2 steps,
// later. The same program started with wave_cosine plays the cosine.
//
// A missing gpasm fails the test; a missing gpsim skips it and says why.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.hpp"
#include "pic_tools.hpp"

namespace tabrix::e2e {
namespace {

constexpr const char* kExample = "pic16-sine-pwm.asm";
constexpr std::size_t kCyclesPerStep = 256;  // Timer2's period, PR2 = 0xFF

struct WaveCase {
  const char* label;
  const char* pasos;
  bool sine;  // started by wave_sine, else by wave_cosine
};

void PrintTo(const WaveCase& c, std::ostream* out) { *out << c.label; }

// The row that step `step` of the cosine's whole period plays.
std::size_t CosineRow(std::size_t step, std::size_t rows) {
  std::size_t period = 2 * rows - 2;
  std::size_t j = step % period;
  return j < rows ? j : period - j;
}

class Wave : public ::testing::TestWithParam<WaveCase> {};

TEST_P(Wave, EveryWriteToTheDutyCycleIsTheNextStepOfTheWave) {
  TABRIX_NEEDS_TERMINAL();
  const WaveCase& c = GetParam();
  std::string gpasm = FindTool("GPASM", "gpasm");
  ASSERT_FALSE(gpasm.empty())
      << "gpasm not found (GPASM or PATH); tools/install-deps.sh installs gputils";
  std::string gpsim = FindTool("GPSIM", "gpsim");
  if (gpsim.empty()) {
    GTEST_SKIP() << "gpsim not found (GPSIM or PATH); tools/install-deps.sh installs it";
  }

  TempDir dir;
  TableRun table = RunTable(dir.path(), "TABLA.INC", c.pasos);
  ASSERT_TRUE(table.status.Exited(0) && table.file.has_value());
  std::vector<int> rows = RetlwLiterals(*table.file);
  ASSERT_EQ(std::to_string(rows.size()), c.pasos);
  std::optional<std::string> source = ReadFile(std::string(TABRIX_EXAMPLES) + "/" + kExample);
  ASSERT_TRUE(source.has_value());
  if (!c.sine) {
    const std::string start = "call    wave_sine";
    std::size_t at = source->find(start);
    ASSERT_NE(at, std::string::npos) << "the program does not start the sine";
    source->replace(at, start.size(), "call    wave_cosine");
  }
  std::ofstream(dir / kExample, std::ios::binary) << *source;

  PlainResult assembled = Assemble(gpasm, dir, kExample);
  ASSERT_TRUE(assembled.status.Exited(0)) << "gpasm " << assembled.status << "\n"
                                          << assembled.output << assembled.errors;

  std::size_t n = rows.size();
  std::size_t steps = 2 * (2 * n - 2);  // two whole periods
  Simulation sim =
      Simulate(gpsim, dir, kExample, "ccpr1l", nullptr, (steps + 4) * kCyclesPerStep + 2000);
  ASSERT_TRUE(sim.run.status.Exited(0)) << sim.run.output << sim.run.errors;
  ASSERT_GE(sim.writes.size(), steps) << "fewer writes to CCPR1L than two periods have steps";
  std::size_t later = c.sine ? (2 * n - 2) - (n - 1) / 2 : 0;
  for (std::size_t j = 0; j < steps; ++j) {
    std::size_t row = CosineRow(j + later, n);
    ASSERT_EQ(sim.writes[j], rows[row]) << "step " << j << ": row " << row << " of " << n;
  }
}

// Odd tables, whose middle row is the sine's 0x80, and even ones; the
// smallest; and 300 rows, whose row numbers take both bytes.
INSTANTIATE_TEST_SUITE_P(
    PwmExample, Wave,
    ::testing::Values(WaveCase{"sine_65", "65", true}, WaveCase{"sine_64", "64", true},
                      WaveCase{"sine_3", "3", true}, WaveCase{"sine_2", "2", true},
                      WaveCase{"sine_300", "300", true}, WaveCase{"cosine_65", "65", false},
                      WaveCase{"cosine_2", "2", false}, WaveCase{"cosine_300", "300", false}),
    ByLabel{});

}  // namespace
}  // namespace tabrix::e2e
