// The ISO C host against the build's own: the same answers on the standard
// input, with no terminal, must give the same table file byte for byte,
// the same exit status, the same standard output (a table's error line)
// and the same dialogue on the standard error, with the unit and with the
// software arithmetic.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

struct HostRun {
  PlainResult result;
  std::optional<std::string> table;
};

HostRun RunHost(const std::string& program, const std::string& steps, const char* unitChoice) {
  TempDir dir;
  ProgramSetup setup;
  setup.program = program;
  setup.workingDirectory = dir.path();
  setup.environment.push_back(std::string("87=") + unitChoice);
  HostRun run;
  run.result = RunWithoutTerminal(setup, "T.INC\n" + steps + "\n", kExitTimeout);
  run.table = ReadFile(dir / "T.INC");
  return run;
}

TEST(CompareHosts, TheIsoCHostWritesTheSameTables) {
  const std::string plain = TABRIX_OTHER_HOST;
  for (const char* unitChoice : {"Y", "N"}) {
    for (const char* steps : {"1", "2", "5", "17", "256", "1000", "32767"}) {
      SCOPED_TRACE(std::string(steps) + " steps, 87=" + unitChoice);
      HostRun own = RunHost(TabrixPath(), steps, unitChoice);
      HostRun other = RunHost(plain, steps, unitChoice);
      ASSERT_EQ(own.result.status.how, ExitStatus::How::exited) << own.result.status;
      EXPECT_EQ(other.result.status.how, own.result.status.how) << other.result.status;
      EXPECT_EQ(other.result.status.code, own.result.status.code);
      EXPECT_EQ(other.result.output, own.result.output);
      EXPECT_EQ(other.result.errors, own.result.errors);
      ASSERT_TRUE(own.table.has_value());
      ASSERT_TRUE(other.table.has_value());
      // Not EXPECT_EQ: a table of 32767 rows would fill the log.
      EXPECT_TRUE(*other.table == *own.table)
          << other.table->size() << " bytes against " << own.table->size();
    }
  }
}

}  // namespace
}  // namespace tabrix::e2e
