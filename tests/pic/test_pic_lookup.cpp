// The lookup routines of examples/ at work on the parts people use. Each
// case takes the marked routine of one example, unchanged, into a small
// program for one part: the part's own processor include and
// configuration, the routine's RAM in the program's cblock, a main loop
// that reads every row of the table through read_row and writes each value
// to the byte "out", and the routine placed where the case says. The table
// is one the real program wrote; gpasm assembles the program and gpsim
// runs it, logging every write to "out", and the writes must be the rows
// of the file, one by one, before the program reaches its label "done".
// The tables cross 256-word boundaries and code pages, and reach the last
// word that each part lets a table take; one row more, or a table the
// short form cannot reach, must stop gpasm with the routine's own error.
//
// The example programs themselves are run too, as they are. A missing
// gpasm fails the test, as in test_pic_tables.cpp; a missing gpsim skips
// the runs and says why (tools/install-deps.sh installs both).

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.hpp"
#include "pic_tools.hpp"

namespace tabrix::e2e {
namespace {

std::string ExamplePath(const std::string& file) {
  return std::string(TABRIX_EXAMPLES) + "/" + file;
}

// The main loops around a routine: the row in W (the short forms), the
// 16-bit row of a mid-range part, and that of a PIC18.
enum class Loop { kWIndex, kRow16, kPic18Row16 };

struct Form {
  const char* example;
  Loop loop;
};
constexpr Form kShort{"pic16-short.asm", Loop::kWIndex};
constexpr Form kLong{"pic16-long.asm", Loop::kRow16};
constexpr Form kEnhancedShort{"pic16e-short.asm", Loop::kWIndex};
constexpr Form kEnhancedLong{"pic16e-long.asm", Loop::kRow16};
constexpr Form kPic18{"pic18.asm", Loop::kPic18Row16};

// A part as gpasm and gpsim both name it, and a configuration that stops
// its watchdog (which would reset the program in a long run).
struct Part {
  const char* name;
  const char* config;
};
constexpr Part k16F84{"16f84", "__config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_ON"};
constexpr Part k12F675{"12f675", "__config _CP_OFF & _WDT_OFF & _INTRC_OSC_NOCLKOUT"};
constexpr Part k16F628A{"16f628a", "__config _CP_OFF & _WDT_OFF & _INTOSC_OSC_NOCLKOUT & _LVP_OFF"};
constexpr Part k16F877A{"16f877a", "__config _CP_OFF & _WDT_OFF & _HS_OSC & _PWRTE_ON & _LVP_OFF"};
constexpr Part k16F1825{"16f1825",
                        "__config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF\n"
                        "        __config _CONFIG2, _LVP_OFF"};
constexpr Part k18F452{"18f452", "config OSC = HS, WDT = OFF, LVP = OFF"};
constexpr Part k18F4550{"18f4550", "config FOSC = HS, WDT = OFF, LVP = OFF"};
constexpr Part k18F4620{"18f4620", "config OSC = HS, WDT = OFF, LVP = OFF"};

std::string MainLoop(Loop loop) {
  switch (loop) {
    case Loop::kWIndex:
      return "        clrf    row\n"
             "play\n"
             "        movf    row,w\n"
             "        call    read_row\n"
             "        movwf   out\n"
             "        incf    row,f\n"
             "        movlw   LOW ROWS\n"
             "        xorwf   row,w\n"
             "        btfss   STATUS,Z\n"
             "        goto    play\n";
    case Loop::kRow16:
      return "        clrf    tab_row_l\n"
             "        clrf    tab_row_h\n"
             "play\n"
             "        call    read_row\n"
             "        movwf   out\n"
             "        incf    tab_row_l,f\n"
             "        btfsc   STATUS,Z\n"
             "        incf    tab_row_h,f\n"
             "        movlw   LOW ROWS\n"
             "        xorwf   tab_row_l,w\n"
             "        btfss   STATUS,Z\n"
             "        goto    play\n"
             "        movlw   HIGH ROWS\n"
             "        xorwf   tab_row_h,w\n"
             "        btfss   STATUS,Z\n"
             "        goto    play\n";
    case Loop::kPic18Row16:
      return "        clrf    tab_row_l\n"
             "        clrf    tab_row_h\n"
             "play\n"
             "        call    read_row\n"
             "        movwf   out\n"
             "        infsnz  tab_row_l,f\n"
             "        incf    tab_row_h,f\n"
             "        movlw   LOW ROWS\n"
             "        cpfseq  tab_row_l\n"
             "        bra     play\n"
             "        movlw   HIGH ROWS\n"
             "        cpfseq  tab_row_h\n"
             "        bra     play\n";
  }
  return "";
}

struct PartCase {
  const char* label;
  Part part;
  Form form;
  unsigned org;          // where read_row goes
  const char* pasos;     // the table's steps, its rows
  const char* refusal;   // the routine's error, or nullptr: every row read right
  const char* settings;  // lines before the routine (the program's own symbols)
  const char* ram;       // the cblock of the routine's bytes and the loop's
};

void PrintTo(const PartCase& c, std::ostream* out) { *out << c.label; }

// The program of a case, with the example's routine in it as it is.
std::string Program(const PartCase& c, const std::string& routine) {
  std::ostringstream org;
  org << "0x" << std::hex << c.org;
  bool pic18 = c.form.loop == Loop::kPic18Row16;
  std::string done = pic18 ? "        bra     done\n" : "        goto    done\n";
  std::string part = c.part.name;
  return "        list    p=" + part + "\n        #include <p" + part +
         ".inc>\n        errorlevel -302\n        " + c.part.config + "\n" + c.settings +
         "        cblock  " + c.ram +
         "\n        row\n        out\n        tab_row\n        tab_row_l\n"
         "        tab_row_h\n        tab_pclath\n        endc\n"
         "        org     0\n" +
         MainLoop(c.form.loop) + "done\n" + done + "        org     " + org.str() + "\n" + routine +
         "        end\n";
}

class OnPart : public ::testing::TestWithParam<PartCase> {};

TEST_P(OnPart, TheRoutineReadsEveryRowOrTheAssemblerRefusesTheTable) {
  TABRIX_NEEDS_TERMINAL();
  const PartCase& c = GetParam();
  std::string gpasm = FindTool("GPASM", "gpasm");
  ASSERT_FALSE(gpasm.empty())
      << "gpasm not found (GPASM or PATH); tools/install-deps.sh installs gputils";
  std::string gpsim = FindTool("GPSIM", "gpsim");
  if (c.refusal == nullptr && gpsim.empty()) {
    GTEST_SKIP() << "gpsim not found (GPSIM or PATH); tools/install-deps.sh installs it";
  }

  std::optional<std::string> example = ReadFile(ExamplePath(c.form.example));
  ASSERT_TRUE(example.has_value()) << "cannot read " << ExamplePath(c.form.example);
  std::string routine = MarkedRoutine(*example);
  ASSERT_FALSE(routine.empty()) << c.form.example << " has no marked routine";

  TempDir dir;
  TableRun table = RunTable(dir.path(), "TABLA.INC", c.pasos);
  ASSERT_TRUE(table.status.Exited(0) && table.file.has_value())
      << "the table of " << c.pasos << " steps was not written";
  std::vector<int> rows = RetlwLiterals(*table.file);
  ASSERT_EQ(std::to_string(rows.size()), c.pasos);
  std::ofstream(dir / "part.asm", std::ios::binary) << Program(c, routine);

  std::optional<std::string> assembled = AssembleOrRefuse(gpasm, dir, "part.asm", c.refusal);
  if (!assembled.has_value()) return;
  const std::string& messages = *assembled;
  // Nothing past the part's program memory, where gpasm only warns.
  EXPECT_EQ(messages.find("Warning[220]"), std::string::npos) << messages;

  std::optional<std::string> listing = ReadFile(dir / "part.lst");
  ASSERT_TRUE(listing.has_value());
  std::optional<unsigned long> done = LabelAddress(*listing, "done");
  ASSERT_TRUE(done.has_value()) << "no label done in the listing";
  // A routine that jumps astray never reaches "done": the cycle break ends
  // the run well after the slowest routine has read every row.
  Simulation sim = Simulate(gpsim, dir, "part.asm", "out", "done", 200 * rows.size() + 1000);
  ASSERT_TRUE(sim.run.status.Exited(0)) << "gpsim " << sim.run.status << "\n"
                                        << sim.run.output << sim.run.errors;
  EXPECT_EQ(sim.pc, done) << "the program did not end at done:\n" << sim.run.output;
  ASSERT_EQ(sim.writes.size(), rows.size()) << "one write per row";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(sim.writes[i], rows[i]) << "row " << i << " of " << rows.size();
  }
}

constexpr const char* kNone = "";
constexpr const char* kCommon = "__COMMON_RAM_START";
constexpr const char* kCrosses = "the table crosses a 256-word boundary";
constexpr const char* kDoesNotFit = "the table does not fit in program memory";

// The largest tables: the routine's words (5 in the classic short form, 18
// in its long form, 1 and 15 in the enhanced forms, 18 on the PIC18) come
// right before the table, and the table may take the words up to the end
// of program memory, but on the PIC12F675 not its last word (0x3FF, the
// oscillator calibration). So from read_row at 0x040 a PIC16F84 (1K words)
// holds 0x400 - 0x052 = 942 rows, a PIC12F675 941, a PIC16F628A (2K words)
// 1966, a PIC16F877A (8K words) 8110, a PIC16F1825 (8K words) 8113, a
// PIC18F452 or PIC18F4550 (32K bytes) (0x8000 - 0x064) / 2 = 16334, and a
// PIC18F4620 (64K bytes) 32718.
INSTANTIATE_TEST_SUITE_P(
    Parts, OnPart,
    ::testing::Values(
        // The classic short form: 256 rows in the block at 0x100, from read_row
        // five words before it; the last block of a 1K part, which on the
        // PIC12F675 holds 255 rows only; a table across a boundary.
        PartCase{"f84_short_256", k16F84, kShort, 0x100 - 5, "256", nullptr, kNone, kCommon},
        PartCase{"f84_short_256_last_block", k16F84, kShort, 0x400 - 256 - 5, "256", nullptr, kNone,
                 kCommon},
        PartCase{"f675_short_256", k12F675, kShort, 0x100 - 5, "256", nullptr, kNone, kCommon},
        PartCase{"f675_short_255_last_block", k12F675, kShort, 0x400 - 256 - 5, "255", nullptr,
                 kNone, kCommon},
        PartCase{"f675_short_256_last_block", k12F675, kShort, 0x400 - 256 - 5, "256", kDoesNotFit,
                 kNone, kCommon},
        PartCase{"f628a_short_256", k16F628A, kShort, 0x100 - 5, "256", nullptr, kNone, kCommon},
        PartCase{"f628a_short_17_across", k16F628A, kShort, 0x100 - 10, "17", kCrosses, kNone,
                 kCommon},
        PartCase{"f877a_short_256", k16F877A, kShort, 0x100 - 5, "256", nullptr, kNone, "0x20"},
        PartCase{"f877a_short_257", k16F877A, kShort, 0x100 - 5, "257", kCrosses, kNone, kCommon},
        // The classic long form: the largest table of each part, across every
        // 256-word boundary of its memory, and one row more.
        PartCase{"f84_long_942_largest", k16F84, kLong, 0x40, "942", nullptr, kNone, kCommon},
        PartCase{"f84_long_943", k16F84, kLong, 0x40, "943", kDoesNotFit, kNone, kCommon},
        PartCase{"f675_long_941_largest", k12F675, kLong, 0x40, "941", nullptr, kNone, kCommon},
        PartCase{"f675_long_942", k12F675, kLong, 0x40, "942", kDoesNotFit, kNone, kCommon},
        PartCase{"f628a_long_1966_largest", k16F628A, kLong, 0x40, "1966", nullptr, kNone, kCommon},
        PartCase{"f628a_long_1967", k16F628A, kLong, 0x40, "1967", kDoesNotFit, kNone, kCommon},
        // On the PIC16F877A: a table across the code page at 0x800, with the
        // routine's RAM in bank 0; the largest; one more; and one that would
        // fit the part but not below the end the program sets.
        PartCase{"f877a_long_300_across_page", k16F877A, kLong, 0x800 - 0x40, "300", nullptr, kNone,
                 "0x20"},
        PartCase{"f877a_long_8110_largest", k16F877A, kLong, 0x40, "8110", nullptr, kNone, kCommon},
        PartCase{"f877a_long_8111", k16F877A, kLong, 0x40, "8111", kDoesNotFit, kNone, kCommon},
        PartCase{"f877a_long_7855_below_own_end", k16F877A, kLong, 0x40, "7855", kDoesNotFit,
                 "TAB_CODE_END equ 0x1F00\n", kCommon},
        // The enhanced mid-range core: brw reads 256 rows across a 256-word
        // boundary and across a code page; the long form's largest table,
        // one across a page, and one row more.
        PartCase{"f1825_short_256_across", k16F1825, kEnhancedShort, 0xC0, "256", nullptr, kNone,
                 kCommon},
        PartCase{"f1825_short_256_across_page", k16F1825, kEnhancedShort, 0x800 - 0x80, "256",
                 nullptr, kNone, "0x20"},
        PartCase{"f1825_short_257", k16F1825, kEnhancedShort, 0xC0, "257",
                 "the table has more rows than W can number", kNone, kCommon},
        PartCase{"f1825_long_300_across_page", k16F1825, kEnhancedLong, 0x800 - 0x40, "300",
                 nullptr, kNone, "0x20"},
        PartCase{"f1825_long_8113_largest", k16F1825, kEnhancedLong, 0x40, "8113", nullptr, kNone,
                 kCommon},
        PartCase{"f1825_long_8114", k16F1825, kEnhancedLong, 0x40, "8114", kDoesNotFit, kNone,
                 kCommon},
        // The PIC18: a table across 256-byte boundaries, the largest, one more.
        PartCase{"f452_300_across", k18F452, kPic18, 0x1F0, "300", nullptr, kNone, "0x00"},
        PartCase{"f452_16334_largest", k18F452, kPic18, 0x40, "16334", nullptr, kNone, "0x00"},
        PartCase{"f452_16335", k18F452, kPic18, 0x40, "16335", kDoesNotFit, kNone, "0x00"},
        PartCase{"f4550_300_across", k18F4550, kPic18, 0x1F0, "300", nullptr, kNone, "0x00"},
        PartCase{"f4550_16334_largest", k18F4550, kPic18, 0x40, "16334", nullptr, kNone, "0x00"},
        PartCase{"f4550_16335", k18F4550, kPic18, 0x40, "16335", kDoesNotFit, kNone, "0x00"},
        // A PIC18F4620 (64K bytes, the most of the PIC18s gpsim has): the
        // largest table, up to the word at 0xFFFE.
        PartCase{"f4620_32718_largest", k18F4620, kPic18, 0x40, "32718", nullptr, kNone, "0x00"},
        PartCase{"f4620_32719", k18F4620, kPic18, 0x40, "32719", kDoesNotFit, kNone, "0x00"}),
    ByLabel{});

// The example programs as they are: each plays the largest table it says
// it holds on its port and stops at "done", and stops gpasm with its own
// error for one row more or for a table of no rows. The register gpsim names, and how far the
// program shifts each value to the right for it (to the top six bits, for the six pins of the
// PIC16F1825's PORTC).
struct ExampleCase {
  const char* label;
  const char* file;
  const char* outputRegister;
  int shift;
  const char* pasos;
  const char* refusal;  // the program's error, or nullptr: every row played
};

void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.label; }

class Example : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(Example, TheProgramPlaysEveryRowOnItsPortOrTheAssemblerRefusesTheTable) {
  TABRIX_NEEDS_TERMINAL();
  const ExampleCase& c = GetParam();
  std::string gpasm = FindTool("GPASM", "gpasm");
  ASSERT_FALSE(gpasm.empty())
      << "gpasm not found (GPASM or PATH); tools/install-deps.sh installs gputils";
  std::string gpsim = FindTool("GPSIM", "gpsim");
  if (c.refusal == nullptr && gpsim.empty()) {
    GTEST_SKIP() << "gpsim not found (GPSIM or PATH); tools/install-deps.sh installs it";
  }
  TempDir dir;
  TableRun table = RunTable(dir.path(), "TABLA.INC", c.pasos);
  ASSERT_TRUE(table.status.Exited(0) && table.file.has_value());
  std::vector<int> rows = RetlwLiterals(*table.file);
  std::optional<std::string> source = ReadFile(ExamplePath(c.file));
  ASSERT_TRUE(source.has_value());
  std::ofstream(dir / c.file, std::ios::binary) << *source;

  if (!AssembleOrRefuse(gpasm, dir, c.file, c.refusal).has_value()) return;
  std::optional<std::string> listing = ReadFile(dir / (Stem(c.file) + ".lst"));
  ASSERT_TRUE(listing.has_value());
  std::optional<unsigned long> done = LabelAddress(*listing, "done");
  ASSERT_TRUE(done.has_value());
  Simulation sim = Simulate(gpsim, dir, c.file, c.outputRegister, "done", 200 * rows.size() + 1000);
  ASSERT_TRUE(sim.run.status.Exited(0)) << sim.run.output << sim.run.errors;
  EXPECT_EQ(sim.pc, done) << sim.run.output;
  // The end of the table is a symbol, not a label at the empty word behind
  // it, where gpsim would warn that it adds a label to an invalid
  // instruction.
  EXPECT_EQ(sim.run.output.find("invalid instruction"), std::string::npos) << sim.run.output;
  ASSERT_EQ(sim.writes.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(sim.writes[i], rows[i] >> c.shift) << "row " << i << " of " << rows.size();
  }
}

// The largest tables are those each program's comment gives.
INSTANTIATE_TEST_SUITE_P(
    Programs, Example,
    ::testing::Values(
        ExampleCase{"pic16_short_256", "pic16-short.asm", "portb", 0, "256", nullptr},
        ExampleCase{"pic16_short_257", "pic16-short.asm", "portb", 0, "257", kCrosses},
        ExampleCase{"pic16_short_no_rows", "pic16-short.asm", "portb", 0, "0",
                    "the table has no rows"},
        ExampleCase{"pic16_long_8153", "pic16-long.asm", "portb", 0, "8153", nullptr},
        ExampleCase{"pic16_long_8154", "pic16-long.asm", "portb", 0, "8154", kDoesNotFit},
        ExampleCase{"pic16e_short_256", "pic16e-short.asm", "latc", 2, "256", nullptr},
        ExampleCase{"pic16e_short_257", "pic16e-short.asm", "latc", 2, "257",
                    "the table has more rows than W can number"},
        ExampleCase{"pic16e_long_8156", "pic16e-long.asm", "latc", 2, "8156", nullptr},
        ExampleCase{"pic16e_long_8157", "pic16e-long.asm", "latc", 2, "8157", kDoesNotFit},
        ExampleCase{"pic18_16352", "pic18.asm", "latb", 0, "16352", nullptr},
        ExampleCase{"pic18_16353", "pic18.asm", "latb", 0, "16353", kDoesNotFit}),
    ByLabel{});

}  // namespace
}  // namespace tabrix::e2e
