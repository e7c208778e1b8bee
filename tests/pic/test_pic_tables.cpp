// The table file as its consumer sees it: included in a minimal program
// for a PIC16F877A and assembled by gpasm. Every "Retlw 0xHH" line must
// become the instruction word 0x3400 | HH, in order, right behind the
// computed jump, and the values must be those of the cosine table.

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e_support.hpp"
#include "pic_tools.hpp"

namespace tabrix::e2e {
namespace {

// Each case runs the generator, compares the literals in its file with the known rows, then
// assembles that file and compares the program words with the same literals. The values therefore
// rest on the known rows alone; the assembler half proves encoding, order and placement. The table
// has to be in the temporary directory before gpasm runs there, because the small source written
// beside it includes it by bare name. ParseHex turns gpasm's output back into words for the last
// comparison.
constexpr std::uint16_t kRetlw = 0x3400;
constexpr std::uint16_t kAddwfPclF = 0x0782;  // addwf PCL,f: the computed jump

// The program words of an Intel HEX file, by word address.
::testing::AssertionResult ParseHex(const std::string& hex,
                                    std::map<std::uint32_t, std::uint16_t>& words) {
  // Bytes are gathered by byte address first and paired only at the end, so records may come in
  // any order and may split a word between them.
  std::map<std::uint32_t, std::uint8_t> bytes;
  std::uint32_t base = 0;
  std::istringstream in(hex);
  bool ended = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The shortest record is the colon and five bytes, 11 characters; whole bytes after one colon
    // always make the length odd.
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) {
      return ::testing::AssertionFailure() << "not a HEX record: " << line;
    }
    std::vector<std::uint8_t> record;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
      record.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    // The last byte of a record brings the sum of all its bytes to zero modulo 256: in
    // :00000001FF, 01 + FF = 0x100, which leaves 0 in eight bits.
    std::uint8_t sum = 0;
    for (std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
    // The first byte counts only the data; the 5 is that count, two address bytes, the type and
    // the checksum.
    if (sum != 0 || record.size() != record[0] + 5u) {
      return ::testing::AssertionFailure() << "bad length or checksum: " << line;
    }
    std::uint32_t address = static_cast<std::uint32_t>(record[1] << 8 | record[2]);
    switch (record[3]) {
      case 0x00:
        for (std::uint32_t i = 0; i < record[0]; ++i) bytes[base + address + i] = record[4 + i];
        break;
      case 0x01:
        ended = true;
        break;
      case 0x04:
        // This record gives the upper 16 address bits for the data records after it: data 00 01
        // makes base 0x10000.
        base = static_cast<std::uint32_t>(record[4] << 8 | record[5]) << 16;
        break;
      default:
        return ::testing::AssertionFailure() << "unexpected record type: " << line;
    }
  }
  // Without this check a file cut off between two records would pass as a shorter program.
  if (!ended) return ::testing::AssertionFailure() << "no end-of-file record";
  for (const auto& [address, value] : bytes) {
    if (address % 2 != 0) continue;
    // HEX addresses count bytes, low byte first: 82 at address 2 and 07 at address 3 become word
    // 1, 0x0782. A missing high byte counts as zero.
    auto high = bytes.find(address + 1);
    std::uint8_t hi = high == bytes.end() ? 0 : high->second;
    words[address / 2] = static_cast<std::uint16_t>(hi << 8 | value);
  }
  return ::testing::AssertionSuccess();
}

// rows is the full length of the table, while known may name just some of its rows.
struct PicCase {
  const char* label;
  const char* pasos;
  std::size_t rows;
  std::map<std::size_t, int> known;  // row -> value
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const PicCase& c, std::ostream* out) { *out << c.label; }

std::map<std::size_t, int> AllRows(std::initializer_list<int> values) {
  std::map<std::size_t, int> m;
  std::size_t i = 0;
  for (int v : values) m[i++] = v;
  return m;
}

class PicTable : public ::testing::TestWithParam<PicCase> {};

TEST_P(PicTable, AssemblesToTheTableValues) {
  TABRIX_NEEDS_TERMINAL();
  const PicCase& c = GetParam();
  std::string gpasm = FindTool("GPASM", "gpasm");
  // A missing assembler fails the test instead of skipping it, so the check can't drop out
  // unnoticed.
  ASSERT_FALSE(gpasm.empty())
      << "gpasm not found (GPASM or PATH); tools/install-deps.sh installs gputils";

  TempDir dir;
  TableRun run = RunTable(dir.path(), "TABLA.INC", c.pasos);
  ASSERT_TRUE(run.status.Exited(0)) << run.status;
  ASSERT_TRUE(run.file.has_value());
  std::vector<int> literals = RetlwLiterals(*run.file);
  // This must stop the test on a mismatch, since the loops below index literals by row.
  ASSERT_EQ(literals.size(), c.rows);
  for (const auto& [row, value] : c.known) {
    EXPECT_EQ(literals[row], value) << "row " << row << " of the table file";
  }

  std::FILE* source = std::fopen((dir / "tabla.asm").c_str(), "w");
  ASSERT_NE(source, nullptr);
  std::fputs(
      "        list    p=16f877a\n"
      "        #include <p16f877a.inc>\n"
      "        org     0\n"
      "        goto    tabla\n"
      "tabla\n"
      "        addwf   PCL,f\n"
      "        #include \"TABLA.INC\"\n"
      "        end\n",
      source);
  std::fclose(source);

  ProgramSetup setup;
  setup.program = gpasm;
  setup.launcher.clear();  // gpasm is a program of this machine
  setup.arguments = {"tabla.asm"};
  setup.workingDirectory = dir.path();
  PlainResult assembled = RunWithoutTerminal(setup, "", Millis(60000));
  ASSERT_TRUE(assembled.status.Exited(0)) << "gpasm " << assembled.status << "\n"
                                          << assembled.output << assembled.errors;
  std::optional<std::string> hex = ReadFile(dir / "tabla.hex");
  ASSERT_TRUE(hex.has_value()) << "gpasm wrote no tabla.hex";
  std::map<std::uint32_t, std::uint16_t> words;
  ASSERT_TRUE(ParseHex(*hex, words));

  // Five rows make 7 words. An exact count also catches stray words that the checks by address
  // would never look at.
  ASSERT_EQ(words.size(), c.rows + 2) << "the goto, the jump and one word per row";
  EXPECT_EQ(words[1], kAddwfPclF);
  for (std::size_t i = 0; i < c.rows; ++i) {
    // PCL already points past the jump when W is added, so W = 0 lands on word 2, the first row.
    auto word = words.find(static_cast<std::uint32_t>(2 + i));
    ASSERT_NE(word, words.end()) << "no word for row " << i;
    EXPECT_EQ(word->second, kRetlw | literals[i]) << "row " << i;
  }
}

// The values follow half a cosine wave, 127.5 * (1 + cos(pi * row / (rows - 1))), rounded: row 1
// of 5 gives 217.7, so 218. Every fourth row of the 17 repeats the table of 5.
INSTANTIATE_TEST_SUITE_P(Tables, PicTable,
                         ::testing::Values(PicCase{"five_steps", "5", 5,
                                                   AllRows({255, 218, 128, 37, 0})},
                                           PicCase{"seventeen_steps", "17", 17,
                                                   AllRows({255, 253, 245, 234, 218, 198, 176, 152,
                                                            128, 103, 79, 57, 37, 21, 10, 2, 0})},
                                           PicCase{"two_hundred_fifty_six_steps",
                                                   "256",
                                                   256,
                                                   {{0, 0xFF},
                                                    {1, 0xFF},
                                                    {64, 0xD9},
                                                    {127, 0x80},
                                                    {128, 0x7F},
                                                    {191, 0x26},
                                                    {254, 0x00},
                                                    {255, 0x00}}}),
                         ByLabel{});

}  // namespace
}  // namespace tabrix::e2e
