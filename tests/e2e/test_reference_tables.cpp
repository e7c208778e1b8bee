// The tables of chosen step counts, byte for byte those the x86-64 program
// writes: tests/data/table_checksums.txt holds their sizes and SHA-256 sums,
// recorded from it by tools/proof.py checksums. On x86-64 this holds
// the recorded sums to the program itself, with the unit and with the
// software arithmetic; a build for another machine (aarch64, under its
// launcher) must write the same bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

struct Reference {
  std::string steps;
  std::size_t size = 0;
  std::string sum;
};

std::vector<Reference> ReadReferences() {
  std::ifstream in(TABRIX_TABLE_CHECKSUMS);
  std::vector<Reference> references;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Reference r;
    if (fields >> r.steps >> r.size >> r.sum) {
      references.push_back(r);
    } else {
      ADD_FAILURE() << "not a reference: " << line;
    }
  }
  return references;
}

// The SHA-256 of the file, from the machine's sha256sum.
std::string Sum(const std::filesystem::path& file) {
  ProgramSetup setup;
  setup.program = "/usr/bin/sha256sum";
  setup.launcher.clear();  // a program of this machine
  setup.arguments = {file.string()};
  PlainResult r = RunWithoutTerminal(setup, "", kExitTimeout);
  if (!r.status.Exited(0)) return "sha256sum " + r.status.Describe() + ": " + r.errors;
  return r.output.substr(0, r.output.find(' '));
}

void ExpectTheReferenceTables(const std::vector<std::string>& environment) {
  const std::vector<Reference> references = ReadReferences();
  ASSERT_FALSE(references.empty()) << "no references in " << TABRIX_TABLE_CHECKSUMS;
  for (const Reference& r : references) {
    TempDir dir;
    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    for (const std::string& e : environment) setup.environment.push_back(e);
    PlainResult run = RunWithoutTerminal(setup, "T.INC\n" + r.steps + "\n", kExitTimeout);
    // One step ends with the error of its only row (which one depends on
    // the arithmetic: the one-step tests look at it).
    if (r.steps == "1") {
      EXPECT_TRUE(run.status.how == ExitStatus::How::exited && run.status.code != 0)
          << r.steps << " steps: " << run.status;
    } else {
      EXPECT_TRUE(run.status.Exited(0)) << r.steps << " steps: " << run.status << "\n"
                                        << run.output << run.errors;
    }
    const std::optional<std::string> table = ReadFile(dir / "T.INC");
    ASSERT_TRUE(table.has_value()) << r.steps << " steps: no table file";
    EXPECT_EQ(table->size(), r.size) << r.steps << " steps";
    EXPECT_EQ(Sum(dir / "T.INC"), r.sum) << r.steps << " steps";
  }
}

// With the unit and with the software arithmetic, where there is the unit;
// where there is none, 87 changes nothing.
TEST(ReferenceTables, ByteForByteThoseOfTheX86ProgramWhateverThe87Says) {
  for (const char* choice : {"87=Y", "87=N"}) {
    SCOPED_TRACE(choice);
    ExpectTheReferenceTables({choice});
  }
}

}  // namespace
}  // namespace tabrix::e2e
