// The dialogue as the user meets it, on a terminal and without one. The
// checks here hold for any console: prompts are found without their first
// glyph, and screen lines are compared with every character outside ASCII
// taken as one '?'.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

TEST(Dialogue, TablaIncWithFiveSteps) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);

  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  std::string expected = FiveStepTable();
  ASSERT_EQ(expected.size(), 437u);
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), expected);
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"TABLA.INC"});

  std::vector<std::string> lines = AsciiOnly(session.Lines());
  std::vector<std::string> expectedLines = {
      "Elija nombre de archivo -- v?lido para DOS -- para el coseno desde 0 a PI",
      "?Nombre? --> TABLA.INC",
      "Elija cuantos pasos usa",
      "?Pasos? --> 5",
      "",
      " Finaliz? el programa  TABRIX.EXE . Se cre? el archivo:",
      "        TABLA.INC",
  };
  expectedLines.resize(25);
  EXPECT_EQ(lines, expectedLines) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{7, 0}));
}

// A terminal that never answers the cursor position report (or any other
// query) must not stop the dialogue.
TEST(Dialogue, TerminalThatAnswersNoQueries) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.cursorReport = CursorReport::ignore;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
}

// Both answers typed while the program is still starting: the terminal's
// normal mode made each Enter an LF, and they must still end the lines.
TEST(Dialogue, AnswersTypedBeforeTheProgramTookTheTerminal) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.typedBefore = "T.INC\r5\r";
  PtySession session(options);
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "T.INC"), FiveStepTable());
}

// A change of the terminal's size in the middle of the dialogue (the
// kernel tells the program with SIGWINCH) does not disturb it.
TEST(Dialogue, ResizeDuringTheDialogue) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("TABLA");
  session.Pump(Millis(50));
  session.Resize(100, 30);
  session.Pump(Millis(50));
  session.Send(".INC\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Resize(60, 20);
  session.Pump(Millis(50));
  session.Send("5\r");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
}

// A device as the table file: the table goes to it, the closing lines name
// it, and nothing is created in the working directory.
TEST(Dialogue, DeviceAsTableFile) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, "/dev/null", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  std::vector<std::string> lines = AsciiOnly(session.Lines());
  int closing = FindRowContaining(lines, " Finaliz? el programa  TABRIX.EXE . Se cre? el archivo:");
  ASSERT_GE(closing, 0) << session.Dump();
  EXPECT_EQ(lines[static_cast<std::size_t>(closing) + 1], "        /dev/null");
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// An empty name sends the table to the standard output, here the terminal:
// its lines stand between the step line and the empty line, and the last
// closing line holds the eight blanks alone.
TEST(Dialogue, EmptyNameShowsTheTableOnTheTerminal) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, "", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();

  std::vector<std::string> lines = AsciiOnly(session.Lines());
  int steps = FindRowContaining(lines, "?Pasos? --> 5");
  ASSERT_GE(steps, 0) << session.Dump();
  std::vector<std::string> expected = {
      "; ** Tabla de cosenos desde 0 hasta PI ***",
      ";   Cantidad de pasos: 5",
      ";   Escala desde 0 a 255",
      ";   Ejemplo:",
      ";   ========  Cos(0) --> 255  ; Cos(PI/2) --> 128  ; Cos(PI) --> 0",
      ";",
      "    Retlw 0xFF  ;   Paso=0",
      "    Retlw 0xDA  ;   Paso=1",
      "    Retlw 0x80  ; *** Mitad de la tabla   ;   Paso=2",
      "    Retlw 0x25  ;   Paso=3",
      "    Retlw 0x00  ;   Paso=4",
      "; *** Fin de la tabla de cosenos ***",
      "; --------------------------------------------",
      "",
      " Finaliz? el programa  TABRIX.EXE . Se cre? el archivo:",
      "",
  };
  auto first = lines.begin() + steps + 1;
  ASSERT_LE(static_cast<std::size_t>(steps) + 1 + expected.size(), lines.size()) << session.Dump();
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected)
      << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{steps + 1 + static_cast<int>(expected.size()), 0}))
      << session.Dump();
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// ---- Without a terminal ---------------------------------------------------

// The dialogue as the standard error shows it with no terminal: the prompts,
// each answer echoed with its line end, and, after a table, the closing
// lines. The standard output carries only what the system sends there.
std::string DialogueText(std::string_view nombre, std::string_view pasos, bool closing) {
  std::string text = CrLfLines({
      "Elija nombre de archivo -- v\u00E1lido para DOS -- para el coseno desde 0 a PI ",
      "\u00BFNombre? --> " + std::string(nombre),
      "Elija cuantos pasos usa ",
      "\u00BFPasos? --> " + std::string(pasos),
  });
  if (closing) {
    text += CrLfLines({
        "",
        " Finaliz\u00F3 el programa  TABRIX.EXE . Se cre\u00F3 el archivo: ",
        "        " + std::string(nombre),
    });
  }
  return text;
}

struct PlainCase {
  const char* label;
  const char* nombre;
  const char* pasos;
  int status;
  std::string output;              // the whole standard output
  bool closing;                    // the closing lines follow the dialogue
  bool tableFile;                  // the file named nombre holds the five-step table
  const char* argument = nullptr;  // the one argument, if any
  bool dialogue = true;            // the program asks at all (standard error)
  bool outputClosed = false;       // started with the standard output closed (>&-)
};
void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.label; }

// The error line of the number at the place, with its line end.
std::string ErrorLine(int number, std::string_view place) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", number);
  return "Runtime error " + std::string(digits) + " at " + std::string(place) + ".\r\n";
}

// What --help shows, byte for byte.
const char* const kUsage =
    "Usage: tabrix [--name FILE --steps N]\n"
    "       tabrix --help | --version\n"
    "\n"
    "Writes a cosine table from 0 to pi, scaled to 0..255, as PIC assembler\n"
    "source: one \"Retlw 0xHH\" line per step, with CR LF line ends.\n"
    "\n"
    "It asks two questions, in Spanish, on the terminal (/dev/tty, even when\n"
    "standard input is redirected): the name of the table file, then the\n"
    "number of steps. An empty name writes the table to standard output.\n"
    "Without a controlling terminal (setsid -w tabrix) the answers come from\n"
    "standard input, one per line, and the dialogue goes to standard error.\n"
    "\n"
    "With --name and --steps nothing is asked: their values are the answers,\n"
    "read as typed ones, and only the closing lines are shown, on the\n"
    "standard error. A build makes its table so:\n"
    "    tabrix --name TABLA.INC --steps 256\n"
    "\n"
    "Exit status: 0 when the table is written; 255 after Ctrl-C;\n"
    "64 when --name or --steps is missing, given twice or without a value;\n"
    "otherwise the number of the run-time error, which the standard output\n"
    "shows as \"Runtime error NNN at XXXX:XXXX.\" (3: a folder of the path does\n"
    "not exist, 106: the number of steps is not a number).\n"
    "\n"
    "  --name FILE   answer the first question: the name of the table file\n"
    "  --steps N     answer the second question: the number of steps\n"
    "  --help        show this text and end\n"
    "  --version     show the version and end\n"
    "\n"
    "The manual: man tabrix\n";

class NoTerminal : public ::testing::TestWithParam<PlainCase> {};

TEST_P(NoTerminal, AnswersFromStandardInputDialogueOnStandardError) {
  const PlainCase& c = GetParam();
  TempDir dir;
  ProgramSetup setup;
  setup.workingDirectory = dir.path();
  if (c.argument != nullptr) setup.arguments = {c.argument};
  if (c.outputClosed) setup.closed = {1};
  std::string input = std::string(c.nombre) + "\n" + c.pasos + "\n";
  PlainResult run = RunWithoutTerminal(setup, input, kExitTimeout);
  EXPECT_TRUE(run.status.Exited(c.status)) << run.status << "\n" << run.output << run.errors;
  if (c.output == kUsage && !kHostHasTerminal) {
    // The lines of the usage that are the host's own (where it asks, its
    // interrupt key) are its author's; the rest is every host's.
    std::string_view usage = kUsage;
    std::string_view first = usage.substr(0, usage.find('\n') + 1);
    std::string_view options = usage.substr(usage.find("\n  --name FILE"));
    EXPECT_EQ(run.output.substr(0, first.size()), first);
    EXPECT_TRUE(run.output.ends_with(options)) << run.output;
  } else {
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_EQ(run.errors, c.dialogue ? DialogueText(c.nombre, c.pasos, c.closing) : "");
  if (c.tableFile) {
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{c.nombre});
    EXPECT_EQ(ReadFile(dir / c.nombre), FiveStepTable());
  } else {
    EXPECT_TRUE(FileNames(dir.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, NoTerminal,
    ::testing::Values(PlainCase{"table_file", "TABLA.INC", "5", 0, "", true, true},
                      PlainCase{"empty_name", "", "5", 0, FiveStepTable(), true, false},
                      PlainCase{"not_a_number", "X.INC", "abc", 106,
                                "Runtime error 106 at 0000:00BC.\r\n", false, false},
                      // The host's own number: 3 where its system says why.
                      PlainCase{"no_directory", "nodir/x.inc", "5", HostError(3),
                                ErrorLine(HostError(3), "0000:00E1"), false, false},
                      // --help and --version answer and end, whatever the input says;
                      // every other argument is ignored.
                      PlainCase{"help", "TABLA.INC", "5", 0, kUsage, false, false, "--help", false},
                      PlainCase{"version", "TABLA.INC", "5", 0,
                                "tabrix " TABRIX_PROJECT_VERSION "\n", false, false, "--version",
                                false},
                      // A usage that cannot be written is not a success.
                      PlainCase{"help_to_a_closed_output", "TABLA.INC", "5", 1, "", false, false,
                                "--help", false, true},
                      PlainCase{"other_argument", "TABLA.INC", "5", 0, "", true, true, "-h"}),
    ByLabel{});

}  // namespace
}  // namespace tabrix::e2e
