// The lookup routines of examples/ at work: each example program, with a
// table the real program wrote, is assembled by gpasm and run in gpsim.
// The program reads every row of the table through its routine, in order,
// and writes each value to port B; gpsim logs every write to the port, and
// the writes must be the rows of the file, one by one, before the program
// reaches its label "done". The tables cross 256-word boundaries and, on
// the PIC16, 2K-word code pages, and reach the largest that fits each
// program memory; one row more, or a table the short form cannot reach,
// must stop the assembler with the routine's own error.
//
// A missing gpasm fails the test, as in test_pic_tables.cpp; a missing
// gpsim skips the runs and says why (tools/install-deps.sh installs both).

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.hpp"
#include "pic_tools.hpp"

namespace tabrix::e2e {
namespace {

// The register the example writes each value to, as gpsim names it: the
// port itself on the PIC16, its latch on the PIC18.
struct Example {
  const char* file;
  const char* outputRegister;
};
constexpr Example kShort{"pic16-short.asm", "portb"};
constexpr Example kLong{"pic16-long.asm", "portb"};
constexpr Example kPic18{"pic18.asm", "latb"};

std::string ExamplePath(const Example& example) {
  return std::string(TABRIX_EXAMPLES) + "/" + example.file;
}

struct LookupCase {
  const char* label;
  Example example;
  const char* pasos;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.label; }

// Writes the table of `pasos` steps as TABLA.INC beside a copy of the
// example; the literals of its rows go to `rows`.
::testing::AssertionResult PrepareProgram(const TempDir& dir, const Example& example,
                                          const char* pasos, std::vector<int>& rows) {
  TableRun run = RunTable(dir.path(), "TABLA.INC", pasos);
  if (!run.status.Exited(0) || !run.file.has_value()) {
    return ::testing::AssertionFailure() << "the table of " << pasos << " steps was not written";
  }
  rows = RetlwLiterals(*run.file);
  std::optional<std::string> source = ReadFile(ExamplePath(example));
  if (!source.has_value()) {
    return ::testing::AssertionFailure() << "cannot read " << ExamplePath(example);
  }
  std::ofstream(dir / example.file, std::ios::binary) << *source;
  return ::testing::AssertionSuccess();
}

PlainResult Assemble(const std::string& gpasm, const TempDir& dir, const Example& example) {
  ProgramSetup setup;
  setup.program = gpasm;
  setup.launcher.clear();  // gputils is a program of this machine
  setup.arguments = {example.file};
  setup.workingDirectory = dir.path();
  return RunWithoutTerminal(setup, "", Millis(60000));
}

// The file without its extension: gpasm names its outputs after it.
std::string Stem(const Example& example) {
  std::string name = example.file;
  return name.substr(0, name.rfind('.'));
}

// The address of a label, from the symbol table of gpasm's listing.
std::optional<unsigned long> LabelAddress(const std::string& listing, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(listing, m, std::regex("\n" + label + " +([0-9A-F]{8})\n"))) {
    return std::nullopt;
  }
  return std::stoul(m[1].str(), nullptr, 16);
}

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, EveryRowReadInGpsimIsTheRowOfTheFile) {
  TABRIX_NEEDS_TERMINAL();
  const LookupCase& c = GetParam();
  std::string gpasm = FindTool("GPASM", "gpasm");
  ASSERT_FALSE(gpasm.empty())
      << "gpasm not found (GPASM or PATH); tools/install-deps.sh installs gputils";
  std::string gpsim = FindTool("GPSIM", "gpsim");
  if (gpsim.empty()) {
    GTEST_SKIP() << "gpsim not found (GPSIM or PATH); tools/install-deps.sh installs it";
  }

  TempDir dir;
  std::vector<int> rows;
  ASSERT_TRUE(PrepareProgram(dir, c.example, c.pasos, rows));
  ASSERT_EQ(std::to_string(rows.size()), c.pasos);
  PlainResult assembled = Assemble(gpasm, dir, c.example);
  ASSERT_TRUE(assembled.status.Exited(0)) << "gpasm " << assembled.status << "\n"
                                          << assembled.output << assembled.errors;
  std::optional<std::string> listing = ReadFile(dir / (Stem(c.example) + ".lst"));
  ASSERT_TRUE(listing.has_value());
  std::optional<unsigned long> done = LabelAddress(*listing, "done");
  ASSERT_TRUE(done.has_value()) << "no label done in the listing";

  // A routine that jumps astray never reaches "done": the cycle break ends
  // the run well after the slowest routine has read every row.
  const std::size_t cycleLimit = 200 * rows.size() + 1000;
  std::ofstream(dir / "run.stc") << "break e done\n"
                                 << "break c " << cycleLimit << "\n"
                                 << "log on writes.log\n"
                                 << "log w " << c.example.outputRegister << "\n"
                                 << "run\n"
                                 << "log off\n"
                                 << "pc\n"
                                 << "quit\n";
  ProgramSetup setup;
  setup.program = gpsim;
  setup.launcher.clear();
  setup.arguments = {"-i", "-s", Stem(c.example) + ".cod", "-c", "run.stc"};
  setup.workingDirectory = dir.path();
  PlainResult simulated = RunWithoutTerminal(setup, "", Millis(100000));
  ASSERT_TRUE(simulated.status.Exited(0)) << "gpsim " << simulated.status << "\n"
                                          << simulated.output << simulated.errors;

  std::smatch pc;
  ASSERT_TRUE(std::regex_search(simulated.output, pc, std::regex("pc = 0x([0-9a-fA-F]+)")))
      << simulated.output;
  EXPECT_EQ(std::stoul(pc[1].str(), nullptr, 16), *done) << "the program did not end at done:\n"
                                                         << simulated.output;

  std::optional<std::string> log = ReadFile(dir / "writes.log");
  ASSERT_TRUE(log.has_value()) << "gpsim wrote no log";
  std::vector<int> written;
  std::regex write("Wrote: 0x([0-9A-F]{4}) to " + std::string(c.example.outputRegister) + "\\(");
  for (auto it = std::sregex_iterator(log->begin(), log->end(), write);
       it != std::sregex_iterator(); ++it) {
    written.push_back(std::stoi((*it)[1].str(), nullptr, 16));
  }
  ASSERT_EQ(written.size(), rows.size()) << "one write per row";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(written[i], rows[i]) << "row " << i << " of " << rows.size();
  }
}

// The short form: at most 256 rows, in the block that starts at 0x100. The
// long form and the PIC18: tables that cross one 256-word (or 256-byte)
// boundary or several, and the largest table that fits behind each
// program. On the PIC16 the tables of 2100 and 8153 rows reach into the
// next 2K-word code pages, where a routine that left PCLATH at the row's
// page would send the main loop's goto after the call astray.
INSTANTIATE_TEST_SUITE_P(
    Routines, Lookup,
    ::testing::Values(
        LookupCase{"short_5", kShort, "5"}, LookupCase{"short_17", kShort, "17"},
        LookupCase{"short_256", kShort, "256"}, LookupCase{"long_2", kLong, "2"},
        LookupCase{"long_256", kLong, "256"}, LookupCase{"long_300", kLong, "300"},
        LookupCase{"long_1000", kLong, "1000"}, LookupCase{"long_2100", kLong, "2100"},
        LookupCase{"long_8153_largest", kLong, "8153"}, LookupCase{"pic18_2", kPic18, "2"},
        LookupCase{"pic18_256", kPic18, "256"}, LookupCase{"pic18_300", kPic18, "300"},
        LookupCase{"pic18_1000", kPic18, "1000"}, LookupCase{"pic18_2100", kPic18, "2100"},
        LookupCase{"pic18_16352_largest", kPic18, "16352"}),
    ByLabel{});

struct RefusedCase {
  const char* label;
  Example example;
  const char* pasos;
  const char* error;  // the routine's message
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// What would read wrong rows quietly is an error when it is assembled.
TEST_P(Refused, TheAssemblerStopsWithTheRoutinesError) {
  TABRIX_NEEDS_TERMINAL();
  const RefusedCase& c = GetParam();
  std::string gpasm = FindTool("GPASM", "gpasm");
  ASSERT_FALSE(gpasm.empty())
      << "gpasm not found (GPASM or PATH); tools/install-deps.sh installs gputils";
  TempDir dir;
  std::vector<int> rows;
  ASSERT_TRUE(PrepareProgram(dir, c.example, c.pasos, rows));
  PlainResult assembled = Assemble(gpasm, dir, c.example);
  EXPECT_FALSE(assembled.status.Exited(0)) << "gpasm " << assembled.status;
  EXPECT_NE((assembled.output + assembled.errors).find(c.error), std::string::npos)
      << assembled.output << assembled.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Routines, Refused,
    ::testing::Values(RefusedCase{"short_257", kShort, "257", "crosses a 256-word boundary"},
                      RefusedCase{"short_300", kShort, "300", "crosses a 256-word boundary"},
                      RefusedCase{"short_no_rows", kShort, "0", "the table has no rows"},
                      RefusedCase{"long_8154", kLong, "8154", "does not fit in program memory"},
                      RefusedCase{"pic18_16353", kPic18, "16353",
                                  "does not fit in program memory"}),
    ByLabel{});

}  // namespace
}  // namespace tabrix::e2e
