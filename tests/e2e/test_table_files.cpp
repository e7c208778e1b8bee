// The table file, byte for byte, as the real program writes it for the
// counts typed at the step prompt, the reduction of the count to 16 bits
// included, and the name it is created under.

#include <gtest/gtest.h>

#include <regex>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

struct CountCase {
  const char* label;
  const char* typed;
  std::string expected;
  std::size_t size;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.label; }

std::string TwoStepTable() {
  return TableHeader("2") +
         CrLfLines({
             "    Retlw 0xFF  ; *** Mitad de la tabla   ;   Paso=0",
             "    Retlw 0x00  ;   Paso=1",
         }) +
         TableFooter();
}

std::string NoRows(std::string_view count) { return TableHeader(count) + TableFooter(); }

class TableForCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(TableForCount, FileAndStatus) {
  TABRIX_NEEDS_TERMINAL();
  const CountCase& c = GetParam();
  ASSERT_EQ(c.expected.size(), c.size) << "the expected text itself";
  TempDir dir;
  TableRun run = RunTable(dir.path(), "TABLA.INC", c.typed);
  EXPECT_TRUE(run.status.Exited(0)) << run.status;
  EXPECT_EQ(run.file, c.expected);
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"TABLA.INC"});
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TableForCount,
    ::testing::Values(CountCase{"five", "5", FiveStepTable(), 437},
                      CountCase{"two", "2", TwoStepTable(), 353},
                      CountCase{"zero", "0", NoRows("0"), 271},
                      CountCase{"minus_three", "-3", NoRows("-3"), 272},
                      // Only the low 16 bits of the number typed are kept.
                      CountCase{"reduced_to_five", "65541", FiveStepTable(), 437},
                      CountCase{"reduced_to_zero", "65536", NoRows("0"), 271},
                      CountCase{"reduced_to_lowest", "32768", NoRows("-32768"), 276},
                      CountCase{"lowest", "-32768", NoRows("-32768"), 276}),
    ByLabel{});

// 70000 is 4464 modulo 65536: the same file as typing 4464, and that file
// has 4464 rows in order, the marker on row 2231 alone, values falling from
// FF to 00.
TEST(ReducedCount, SeventyThousandIsFourThousandFourHundredSixtyFour) {
  TABRIX_NEEDS_TERMINAL();
  TempDir reducedDir, plainDir;
  TableRun reduced = RunTable(reducedDir.path(), "T.INC", "70000");
  TableRun plain = RunTable(plainDir.path(), "T.INC", "4464");
  ASSERT_TRUE(reduced.status.Exited(0)) << reduced.status;
  ASSERT_TRUE(plain.status.Exited(0)) << plain.status;
  ASSERT_TRUE(reduced.file.has_value());
  EXPECT_TRUE(reduced.file == plain.file) << "the files for 70000 and 4464 differ";

  const std::string& text = *reduced.file;
  std::string header = TableHeader("4464");
  std::string footer = TableFooter();
  ASSERT_EQ(text.substr(0, header.size()), header);
  ASSERT_GE(text.size(), header.size() + footer.size());
  EXPECT_EQ(text.substr(text.size() - footer.size()), footer);

  std::string rows = text.substr(header.size(), text.size() - header.size() - footer.size());
  std::regex row(
      "    Retlw 0x([0-9A-F]{2})(  ; \\*\\*\\* Mitad de la tabla )?  ;   Paso=([0-9]+)\r");
  std::size_t start = 0;
  int count = 0;
  int previous = 256;
  std::vector<int> markers;
  while (start < rows.size()) {
    std::size_t end = rows.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "a row without its line end at byte " << start;
    std::string line = rows.substr(start, end - start);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, row)) << "row " << count << ": " << line;
    EXPECT_EQ(m[3].str(), std::to_string(count));
    int value = std::stoi(m[1].str(), nullptr, 16);
    EXPECT_LE(value, previous) << "row " << count;
    previous = value;
    if (m[2].matched) markers.push_back(count);
    if (count == 0) {
      EXPECT_EQ(m[1].str(), "FF");
    }
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, 4464);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(markers, std::vector<int>{2231});
}

// The file is created under the first 79 characters of a longer name.
TEST(TableFileName, LongNameIsCutToSeventyNineCharacters) {
  TABRIX_NEEDS_TERMINAL();
  std::string name;
  for (int i = 0; i < 96; ++i) name += static_cast<char>('a' + i % 26);
  name += ".INC";
  ASSERT_EQ(name.size(), 100u);
  TempDir dir;
  TableRun run = RunTable(dir.path(), name, "5");
  EXPECT_TRUE(run.status.Exited(0)) << run.status;
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{name.substr(0, 79)});
  EXPECT_EQ(ReadFile(dir / name.substr(0, 79)), FiveStepTable());
}

// An existing file of the name is emptied and written anew.
TEST(TableFileName, ExistingFileIsReplaced) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  {
    std::string longer(5000, 'x');
    std::FILE* f = std::fopen((dir / "TABLA.INC").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(longer.data(), 1, longer.size(), f);
    std::fclose(f);
  }
  TableRun run = RunTable(dir.path(), "TABLA.INC", "5");
  EXPECT_TRUE(run.status.Exited(0)) << run.status;
  EXPECT_EQ(run.file, FiveStepTable());
}

}  // namespace
}  // namespace tabrix::e2e
