// tabrix.exe under wine, as its user meets it: each session is run by the
// Windows program and by the POSIX program of the same build, on the same
// terminal with the same keys, and the two must agree in every cell of the
// screen, the cursor, the files left behind and the exit status.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "windows_session.hpp"

namespace tabrix::e2e::windows {
namespace {

enum class Build { posix, windows };

std::string Name(Build b) { return b == Build::posix ? "POSIX" : "Windows"; }

// Everything a session leaves that the user can see.
struct Outcome {
  ExitStatus status;
  std::vector<std::string> screen;
  Position cursor;
  std::map<std::string, std::string> files;  // the working directory's
  bool terminalGivenBack = false;            // its settings as at the start
  std::string dump;
};

using Script = std::function<::testing::AssertionResult(PtySession&)>;
using Prepare = std::function<void(const std::filesystem::path&)>;

struct Session {
  Session(Script k) : keys(std::move(k)) {}  // NOLINT(google-explicit-constructor)
  Script keys;
  int columns = 80;
  int rows = 25;
  std::vector<Variable> variables;
  Prepare prepare;
};

Outcome Run(Build build, const Session& s) {
  TempDir dir;
  if (s.prepare) s.prepare(dir.path());
  SessionOptions options;
  if (build == Build::windows) {
    options = WineSession(dir.path(), s.columns, s.rows, s.variables);
  } else {
    options = InDirectory(dir.path(), s.columns, s.rows);
    for (const auto& [name, value] : s.variables) {
      options.setup.environment.push_back(name + "=" + value);
    }
  }
  PtySession session(options);
  Outcome o;
  if (build == Build::windows) {
    EXPECT_TRUE(AwaitWineConsole(session))
        << "program output: " << ::testing::PrintToString(session.TerminalOutput());
  }
  ::testing::AssertionResult typed = s.keys(session);
  EXPECT_TRUE(typed) << Name(build) << "\n" << session.Dump();
  o.status = session.WaitForExit(kExitTimeout);
  // Wine's console, a process of its own, may give the terminal back a
  // moment after the program has ended.
  o.terminalGivenBack = session.WaitUntil(
      [&] { return SameSettings(session.SettingsAtStart(), session.CurrentSettings()); },
      Millis(5000));
  if (!o.terminalGivenBack) {
    ADD_FAILURE() << Name(build) << " left the terminal as "
                  << DescribeSettings(session.CurrentSettings()) << " instead of "
                  << DescribeSettings(session.SettingsAtStart());
  }
  o.screen = session.Lines();
  o.cursor = session.Cursor();
  o.dump = Name(build) + " " + session.Dump();
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.is_regular_file())
      o.files[e.path().filename().string()] = ReadFile(e.path()).value_or("");
  }
  return o;
}

// Runs the session on both programs and holds the Windows one to the POSIX
// one; returns the Windows outcome for further checks.
Outcome ExpectSameAsPosix(const Session& s) {
  Outcome posix = Run(Build::posix, s);
  Outcome windows = Run(Build::windows, s);
  EXPECT_EQ(windows.status.Describe(), posix.status.Describe());
  EXPECT_EQ(windows.screen, posix.screen) << posix.dump << "\n" << windows.dump;
  EXPECT_EQ(windows.cursor, posix.cursor) << posix.dump << "\n" << windows.dump;
  EXPECT_EQ(windows.files.size(), posix.files.size());
  for (const auto& [name, text] : posix.files) {
    auto found = windows.files.find(name);
    if (found == windows.files.end()) {
      ADD_FAILURE() << "tabrix.exe did not leave " << name;
    } else {
      EXPECT_TRUE(found->second == text)
          << name << " differs: " << found->second.size() << " bytes against " << text.size();
    }
  }
  return windows;
}

Script Answers(std::string nombre, std::string pasos) {
  return [=](PtySession& session) { return AnswerDialogue(session, nombre, pasos); };
}

// ---- The dialogue ------------------------------------------------------------

TEST(WindowsDialogue, TablaIncWithFiveSteps) {
  Outcome o = ExpectSameAsPosix({Answers("TABLA.INC", "5")});
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  std::vector<std::string> expected = {
      "Elija nombre de archivo -- v\u00e1lido para DOS -- para el coseno desde 0 a PI",
      "\u00bfNombre? --> TABLA.INC",
      "Elija cuantos pasos usa",
      "\u00bfPasos? --> 5",
      "",
      " Finaliz\u00f3 el programa  TABRIX.EXE . Se cre\u00f3 el archivo:",
      "        TABLA.INC",
  };
  expected.resize(25);
  EXPECT_EQ(o.screen, expected) << o.dump;
  EXPECT_EQ(o.cursor, (Position{7, 0}));
  ASSERT_EQ(o.files.count("TABLA.INC"), 1u);
  EXPECT_EQ(o.files["TABLA.INC"], FiveStepTable());
}

// A name with a-acute and o-acute: the file's name on the disk is the name
// typed, in UTF-8 on both systems.
TEST(WindowsDialogue, NameWithAccents) {
  Outcome o = ExpectSameAsPosix({Answers("\u00e1rbol\u00f3.inc", "5")});
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  EXPECT_EQ(o.files.count("\u00e1rbol\u00f3.inc"), 1u) << o.dump;
}

// A character that code page 437 does not have is no key: the euro sign
// typed in the name leaves no trace on the screen or in the name.
TEST(WindowsDialogue, CharacterOutsideCodePage437IsIgnored) {
  Outcome o = ExpectSameAsPosix({Answers("T\u20ac.INC", "5")});
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  EXPECT_EQ(o.files.count("T.INC"), 1u) << o.dump;
  EXPECT_EQ(o.screen[1], "\u00bfNombre? --> T.INC") << o.dump;
}

// Backspace, Esc (the whole line), Ctrl-D (recall one character) and
// Ctrl-F (recall the rest), with a pause after Esc so that it is the key
// and not the start of a sequence.
TEST(WindowsDialogue, EditingKeysAndRecall) {
  Script keys = [](PtySession& session) -> ::testing::AssertionResult {
    constexpr Millis kPause{150};
    if (!WaitForPrompt(session, kNamePrompt))
      return ::testing::AssertionFailure() << "no name prompt";
    session.Type("T.INX\x7f\x7f", kPause);  // T.I
    session.Type(
        "\x04"
        "C",
        kPause);                   // recalls N, then C: T.INC
    session.Type("\x1b", kPause);  // erases it all
    session.Type("\x06", kPause);  // recalls T.INC
    session.Type("\r", kPause);
    if (!WaitForPrompt(session, kStepsPrompt)) {
      return ::testing::AssertionFailure() << "no steps prompt";
    }
    session.Type(
        "97\x7f\x7f"
        "5\r",
        kPause);
    return ::testing::AssertionSuccess();
  };
  Outcome o = ExpectSameAsPosix({keys});
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  EXPECT_EQ(o.files["T.INC"], FiveStepTable());
}

// The prompt and a name of 67 characters fill a row of 80 exactly: the
// screen model's wrap is the only line break, the console adds none.
TEST(WindowsScreen, LineOfExactlyTheWindowsWidth) {
  std::string name = std::string(63, 'A') + ".INC";
  Outcome o = ExpectSameAsPosix({Answers(name, "5")});
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  EXPECT_EQ(o.screen[1], "\u00bfNombre? --> " + name) << o.dump;
  EXPECT_EQ(o.screen[2], "") << o.dump;
  EXPECT_EQ(o.screen[3], "Elija cuantos pasos usa") << o.dump;
}

// A narrow terminal: the first line of the dialogue wraps in the middle of
// a word, where the screen model puts its line break.
TEST(WindowsScreen, NarrowTerminal) {
  Session s{Answers("T.INC", "5")};
  s.columns = 40;
  s.rows = 12;
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
}

// An empty name sends the table to the standard output: the console.
TEST(WindowsScreen, EmptyNameShowsTheTable) {
  Outcome o = ExpectSameAsPosix({Answers("", "5")});
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  EXPECT_TRUE(o.files.empty());
}

// The terminal's size changes in the middle of the dialogue: wine's
// console tells the program with a buffer-size event, and the dialogue goes
// on to the same table.
TEST(WindowsScreen, ResizeDuringTheDialogue) {
  TempDir dir;
  PtySession session(WineSession(dir.path()));
  ASSERT_TRUE(AwaitWineConsole(session))
      << "program output: " << ::testing::PrintToString(session.TerminalOutput());
  session.Send("TABLA");
  session.Pump(Millis(100));
  session.Resize(100, 30);
  session.Pump(Millis(100));
  session.Send(".INC\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt)) << session.Dump();
  session.Resize(60, 20);
  session.Pump(Millis(100));
  session.Send("5\r");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
}

// The table on a console narrower than its lines: the table's text is not
// the screen model's, and the console wraps it as a terminal does.
TEST(WindowsScreen, EmptyNameOnANarrowTerminal) {
  Session s{Answers("", "5")};
  s.columns = 40;
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
}

// ---- The break key -------------------------------------------------------------

TEST(WindowsBreak, CtrlCAtTheNamePrompt) {
  Script keys = [](PtySession& session) -> ::testing::AssertionResult {
    if (!WaitForPrompt(session, kNamePrompt)) return ::testing::AssertionFailure() << "no prompt";
    session.Type("TAB", Millis(100));
    session.Send("\x03");
    return ::testing::AssertionSuccess();
  };
  Outcome o = ExpectSameAsPosix({keys});
  EXPECT_TRUE(o.status.Exited(255)) << o.status << "\n" << o.dump;
  EXPECT_EQ(o.screen[1], "\u00bfNombre? --> TAB^C") << o.dump;
  EXPECT_TRUE(o.files.empty());
}

TEST(WindowsBreak, CtrlCAtTheStepsPrompt) {
  Script keys = [](PtySession& session) -> ::testing::AssertionResult {
    if (!WaitForPrompt(session, kNamePrompt)) return ::testing::AssertionFailure() << "no prompt";
    session.Send("T.INC\r");
    if (!WaitForPrompt(session, kStepsPrompt)) return ::testing::AssertionFailure() << "no prompt";
    session.Send("\x03");
    return ::testing::AssertionSuccess();
  };
  Outcome o = ExpectSameAsPosix({keys});
  EXPECT_TRUE(o.status.Exited(255)) << o.status << "\n" << o.dump;
  EXPECT_TRUE(o.files.empty());
}

// ---- Failures ---------------------------------------------------------------------

struct FailureCase {
  const char* label;
  const char* nombre;
  const char* pasos;
  Prepare prepare;
  int status;
  const char* line;  // the error line, whole
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class WindowsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WindowsFailure, SameErrorLineStatusAndFiles) {
  const FailureCase& c = GetParam();
  Session s{Answers(c.nombre, c.pasos)};
  s.prepare = c.prepare;
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(c.status)) << o.status << "\n" << o.dump;
  EXPECT_EQ(FindRowContaining(o.screen, c.line), 4) << o.dump;
}

INSTANTIATE_TEST_SUITE_P(Failures, WindowsFailure,
                         ::testing::Values(FailureCase{"missing_directory", "nodir/x.inc", "5",
                                                       nullptr, 3,
                                                       "Runtime error 003 at 0000:00E1."},
                                           FailureCase{"directory_as_name", "sub", "5",
                                                       [](const std::filesystem::path& d) {
                                                         std::filesystem::create_directory(d /
                                                                                           "sub");
                                                       },
                                                       5, "Runtime error 005 at 0000:00E1."},
                                           FailureCase{"letters_as_count", "t.inc", "abc", nullptr,
                                                       106, "Runtime error 106 at 0000:00BC."}),
                         ByLabel{});

// Windows refuses to truncate a read-only file: 005 at the create, and the
// file keeps its bytes. (The POSIX program run by root would write it.)
TEST(WindowsReadOnly, FileIsRefused) {
  TempDir dir;
  std::filesystem::path file = dir / "RO.INC";
  {
    std::ofstream out(file, std::ios::binary);
    out << "keep";
  }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  SessionOptions options = WineSession(dir.path());
  std::string why;
  if (!RunUnprivileged(options.setup, dir.path(), why)) GTEST_SKIP() << why;
  PtySession session(options);
  ASSERT_TRUE(AwaitWineConsole(session))
      << "program output: " << ::testing::PrintToString(session.TerminalOutput());
  ASSERT_TRUE(AnswerDialogue(session, "RO.INC", "5")) << session.Dump();
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(5)) << status << "\n" << session.Dump();
  EXPECT_EQ(FindRowContaining(session.Lines(), "Runtime error 005 at 0000:00E1."), 4)
      << session.Dump();
  EXPECT_EQ(ReadFile(file), "keep");
}

// ---- Variable 87 and the arithmetic -----------------------------------------------

// One step divides zero by zero: the error and its place tell which
// arithmetic ran, so the variable must have reached the program.
struct VariableCase {
  const char* label;
  std::vector<Variable> variables;
  int status;
};
void PrintTo(const VariableCase& c, std::ostream* out) { *out << c.label; }

class WindowsVariable : public ::testing::TestWithParam<VariableCase> {};

TEST_P(WindowsVariable, ChoosesTheArithmetic) {
  const VariableCase& c = GetParam();
  Session s{Answers("T.INC", "1")};
  s.variables = c.variables;
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(c.status)) << o.status << "\n" << o.dump;
}

INSTANTIATE_TEST_SUITE_P(Variables, WindowsVariable,
                         ::testing::Values(VariableCase{"probed_unit", {}, 207},
                                           VariableCase{"unit_chosen", {{"87", "Y"}}, 207},
                                           VariableCase{"lower_case", {{"87", "y"}}, 207},
                                           VariableCase{"software", {{"87", "N"}}, 200}),
                         ByLabel{});

// ---- The tables ---------------------------------------------------------------------

struct TableCase {
  const char* label;
  const char* pasos;
  std::vector<Variable> variables;
};
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.label; }

class WindowsTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(WindowsTable, ByteForByteThePosixProgramsTable) {
  const TableCase& c = GetParam();
  TempDir posixDir;
  ProgramSetup posix;
  posix.workingDirectory = posixDir.path();
  for (const auto& [name, value] : c.variables) posix.environment.push_back(name + "=" + value);
  PlainResult reference =
      RunWithoutTerminal(posix, std::string("T.INC\r\n") + c.pasos + "\r\n", kExitTimeout);
  std::optional<std::string> expected = ReadFile(posixDir / "T.INC");
  ASSERT_TRUE(expected.has_value()) << reference.output;

  TempDir dir;
  TableRun run = RunWindowsTable(dir.path(), "T.INC", c.pasos, c.variables);
  EXPECT_EQ(run.status.Describe(), reference.status.Describe());
  ASSERT_TRUE(run.file.has_value());
  EXPECT_TRUE(*run.file == *expected) << run.file->size() << " bytes against " << expected->size();
}

INSTANTIATE_TEST_SUITE_P(
    Tables, WindowsTable,
    ::testing::Values(TableCase{"steps_0", "0", {}}, TableCase{"steps_1", "1", {}},
                      TableCase{"steps_5", "5", {}}, TableCase{"steps_27", "27", {}},
                      TableCase{"steps_87", "87", {}}, TableCase{"steps_256", "256", {}},
                      TableCase{"steps_32767", "32767", {}},
                      TableCase{"software_steps_87", "87", {{"87", "N"}}},
                      TableCase{"software_steps_256", "256", {{"87", "N"}}}),
    ByLabel{});

// ---- Without a terminal --------------------------------------------------------------

// Standard input and output on pipes: the keys come from the input, CR or
// LF ends a line, and the whole output is the POSIX program's, byte for
// byte.
struct StreamCase {
  const char* label;
  const char* input;
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.label; }

class WindowsStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(WindowsStreams, SameOutputAsThePosixProgram) {
  const StreamCase& c = GetParam();
  TempDir posixDir;
  ProgramSetup posix;
  posix.workingDirectory = posixDir.path();
  PlainResult reference = RunWithoutTerminal(posix, c.input, kExitTimeout);
  TempDir dir;
  PlainResult run = RunWithoutTerminal(WineSetup(dir.path()), c.input, kExitTimeout);
  EXPECT_EQ(run.status.Describe(), reference.status.Describe());
  EXPECT_EQ(run.output, reference.output);
  EXPECT_EQ(ReadFile(dir / "T.INC"), ReadFile(posixDir / "T.INC"));
}

INSTANTIATE_TEST_SUITE_P(Streams, WindowsStreams,
                         ::testing::Values(StreamCase{"cr_lf", "T.INC\r\n5\r\n"},
                                           StreamCase{"lf", "T.INC\n5\n"},
                                           StreamCase{"cr", "T.INC\r5\r"},
                                           StreamCase{"empty_name", "\r\n27\r\n"},
                                           StreamCase{"no_line_end", "T.INC\r\n5"},
                                           StreamCase{"letters", "T.INC\r\nabc\r\n"},
                                           StreamCase{"ended_early", "T.INC\r\n"}),
                         ByLabel{});

}  // namespace
}  // namespace tabrix::e2e::windows
