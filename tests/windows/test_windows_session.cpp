// tabrix.exe under wine, as its user meets it: each session is run by the
// Windows program and by the POSIX program of the same build, on the same
// terminal with the same keys, and the two must agree in every cell of the
// screen, the cursor, the files left behind and the exit status.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>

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
  // A file of the working directory made the standard input by a shell
  // (cmd for tabrix.exe, sh for the POSIX program); empty: the terminal.
  std::string input;
  // A redirected output goes to the file kOutputFile of the working
  // directory.
  StandardOutput output = StandardOutput::terminal;
};

constexpr const char* kOutputFile = "OUT.TXT";

Outcome Run(Build build, const Session& s) {
  TempDir dir;
  if (s.prepare) s.prepare(dir.path());
  SessionOptions options;
  if (build == Build::windows) {
    options = WineSession(dir.path(), s.columns, s.rows, s.variables, s.input);
  } else {
    options = InDirectory(dir.path(), s.columns, s.rows);
    for (const auto& [name, value] : s.variables) {
      options.setup.environment.push_back(name + "=" + value);
    }
    if (!s.input.empty()) {
      // sh -c 'exec "$@" < input' sh [launcher] tabrix
      std::vector<std::string> arguments = {"-c", "exec \"$@\" < " + s.input, "sh"};
      for (const std::string& word : options.setup.launcher) arguments.push_back(word);
      arguments.push_back(options.setup.program);
      options.setup.program = "/bin/sh";
      options.setup.launcher.clear();
      options.setup.arguments = arguments;
    }
  }
  options.output = s.output;
  if (s.output == StandardOutput::file) options.outputFile = dir / kOutputFile;
  if (s.output == StandardOutput::file) options.outputFile = dir / kOutputFile;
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

// ---- Redirected standard handles --------------------------------------------------

// The dialogue stays on the console whatever the standard handles are: with
// the output in a file, the screen shows the whole dialogue and the file
// gets the table for an empty name, exactly.
TEST(WindowsRedirected, OutputToAFileHoldsOnlyTheTable) {
  Session s{Answers("", "5")};
  s.output = StandardOutput::file;
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(0)) << o.dump;
  EXPECT_EQ(o.screen[1], "\u00bfNombre? -->") << o.dump;
  EXPECT_EQ(o.screen[3], "\u00bfPasos? --> 5") << o.dump;
  EXPECT_TRUE(o.files[kOutputFile] == FiveStepTable())
      << ::testing::PrintToString(o.files[kOutputFile]);
}

// The error line is the standard output's, also when that is a file; the
// screen shows the dialogue up to the typed line.
TEST(WindowsRedirected, ErrorLineGoesToTheOutputFile) {
  Session s{Answers("T.INC", "abc")};
  s.output = StandardOutput::file;
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(106)) << o.status << "\n" << o.dump;
  EXPECT_EQ(o.screen[3], "\u00bfPasos? --> abc") << o.dump;
  EXPECT_EQ(o.files[kOutputFile], "Runtime error 106 at 0000:00BC.\r\n");
}

// Answers in a file made the standard input are not the user's: the keys
// still come from the console.
TEST(WindowsRedirected, InputFromAFileStillReadsTheKeys) {
  Session s{Answers("T.INC", "5")};
  s.input = "RESP.TXT";
  s.prepare = [](const std::filesystem::path& dir) {
    std::ofstream(dir / "RESP.TXT", std::ios::binary) << "X.INC\r\n7\r\n";
  };
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(0)) << o.status << "\n" << o.dump;
  EXPECT_EQ(o.files["T.INC"], FiveStepTable());
  EXPECT_EQ(o.files.count("X.INC"), 0u);
}

// T.INC at the name prompt, then the break key at the step prompt.
::testing::AssertionResult CtrlCAtTheStepsPrompt(PtySession& session) {
  if (!WaitForPrompt(session, kNamePrompt)) return ::testing::AssertionFailure() << "no prompt";
  session.Send("T.INC\r");
  if (!WaitForPrompt(session, kStepsPrompt)) return ::testing::AssertionFailure() << "no prompt";
  session.Send("\x03");
  return ::testing::AssertionSuccess();
}

// The break key with the output in a file: the keys are the console's
// own, not a line read through the console, which the interrupt could end
// as the end of the input and so leave a table of no rows over the file.
// (Run without cmd, whose status after the break key is its own.)
TEST(WindowsRedirected, CtrlCWithTheOutputInAFile) {
  Script keys = CtrlCAtTheStepsPrompt;
  Session s{keys};
  s.output = StandardOutput::file;
  s.prepare = [](const std::filesystem::path& dir) {
    std::ofstream(dir / "T.INC", std::ios::binary) << "keep";
  };
  Outcome o = ExpectSameAsPosix(s);
  EXPECT_TRUE(o.status.Exited(255)) << o.status << "\n" << o.dump;
  EXPECT_EQ(o.screen[3], "\u00bfPasos? --> ^C") << o.dump;
  EXPECT_EQ(o.files["T.INC"], "keep");
  EXPECT_EQ(o.files[kOutputFile], "");
}

// ---- The command line --------------------------------------------------------------

// /?, --help and --version answer and end with status 0, without a word of
// the dialogue: in the console window, and into a file as cmd's > gives it,
// with CR LF line ends.
struct ArgumentCase {
  const char* label;
  const char* argument;
  bool toFile;        // the standard output a file; otherwise the console
  const char* first;  // the first line
  const char* last;   // the last line
};
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.label; }

class WindowsArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(WindowsArguments, AnswerWithoutTheDialogue) {
  const ArgumentCase& c = GetParam();
  TempDir dir;
  // Rows for the whole usage, so that its first line stays on the screen.
  SessionOptions options = WineSession(dir.path(), 80, 40);
  options.setup.arguments.push_back(c.argument);
  if (c.toFile) {
    options.output = StandardOutput::file;
    options.outputFile = dir / kOutputFile;
  }
  PtySession session(options);
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_FALSE(session.ScreenContains("Nombre?")) << session.Dump();
  if (c.toFile) {
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{kOutputFile});
    std::string text = ReadFile(dir / kOutputFile).value_or("");
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
      std::size_t end = text.find("\r\n", from);
      ASSERT_NE(end, std::string::npos)
          << "no CR LF at the end: " << ::testing::PrintToString(text);
      lines.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << ::testing::PrintToString(line);
    }
  } else {
    EXPECT_TRUE(FileNames(dir.path()).empty());
    std::vector<std::string> screen = session.Lines();
    EXPECT_EQ(screen.front(), c.first) << session.Dump();
    EXPECT_TRUE(session.ScreenContains(c.last)) << session.Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, WindowsArguments,
    ::testing::Values(ArgumentCase{"slash_question", "/?", false,
                                   "Usage: tabrix.exe [--name FILE --steps N]",
                                   "The manual: tabrix.txt, beside tabrix.exe"},
                      ArgumentCase{"help", "--help", true,
                                   "Usage: tabrix.exe [--name FILE --steps N]",
                                   "The manual: tabrix.txt, beside tabrix.exe"},
                      ArgumentCase{"version", "--version", true, "tabrix " TABRIX_PROJECT_VERSION,
                                   "tabrix " TABRIX_PROJECT_VERSION}),
    ByLabel{});

// The answers on the command line, in the console window: nothing is
// asked, no key is waited for, and the closing lines are shown.
TEST(WindowsCommandLine, AnswersInTheConsoleWindow) {
  TempDir dir;
  SessionOptions options = WineSession(dir.path());
  options.setup.arguments.insert(options.setup.arguments.end(),
                                 {"--name", "T.INC", "--steps", "5"});
  PtySession session(options);
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "T.INC"), FiveStepTable());
  EXPECT_FALSE(session.ScreenContains("Nombre?")) << session.Dump();
  EXPECT_TRUE(session.ScreenContains("        T.INC")) << session.Dump();
  EXPECT_TRUE(session.ScreenContains(" Finaliz\u00F3 el programa")) << session.Dump();
}

// The same words with no console at all (wine gives none to a program
// started without a terminal) and every standard stream a pipe, whose
// input is never read: the files, the streams and the status of the POSIX
// program given those words, but for a usage error's message, which names
// tabrix.exe and ends its lines with CR LF.
struct AnswersCase {
  const char* label;
  std::vector<std::string> arguments;
};
void PrintTo(const AnswersCase& c, std::ostream* out) { *out << c.label; }

std::string AsOnWindows(const std::string& message) {
  std::string text;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message.compare(i, 6, "tabrix") == 0) {
      text += "tabrix.exe";
      i += 5;
    } else {
      if (message[i] == '\n') text += '\r';
      text += message[i];
    }
  }
  return text;
}

class WindowsAnswers : public ::testing::TestWithParam<AnswersCase> {};

TEST_P(WindowsAnswers, WithoutAConsoleAsThePosixProgram) {
  const AnswersCase& c = GetParam();
  const std::string input = "OTHER.INC\r\n9\r\n";
  TempDir posixDir;
  ProgramSetup posix;
  posix.workingDirectory = posixDir.path();
  posix.arguments = c.arguments;
  PlainResult reference = RunWithoutTerminal(posix, input, kExitTimeout);

  TempDir dir;
  ProgramSetup setup = WineSetup(dir.path());
  setup.arguments.insert(setup.arguments.end(), c.arguments.begin(), c.arguments.end());
  PlainResult run = RunWithoutTerminal(setup, input, kExitTimeout);
  EXPECT_EQ(run.status.Describe(), reference.status.Describe());
  EXPECT_TRUE(run.output == reference.output) << ::testing::PrintToString(run.output);
  EXPECT_EQ(run.errors,
            reference.status.Exited(64) ? AsOnWindows(reference.errors) : reference.errors);
  EXPECT_EQ(FileNames(dir.path()), FileNames(posixDir.path()));
  for (const std::string& name : FileNames(posixDir.path())) {
    EXPECT_TRUE(ReadFile(dir / name) == ReadFile(posixDir / name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, WindowsAnswers,
    ::testing::Values(AnswersCase{"table_file", {"--name", "T.INC", "--steps", "5"}},
                      AnswersCase{"joined", {"--name=T.INC", "--steps=256"}},
                      AnswersCase{"empty_name_to_a_pipe", {"--name=", "--steps=300"}},
                      AnswersCase{"not_a_number", {"--name", "T.INC", "--steps", "7abc"}},
                      AnswersCase{"name_outside_ascii",
                                  {"--name", "\u00F1and\u00FA.inc", "--steps", "3"}},
                      AnswersCase{"name_alone", {"--name", "T.INC"}},
                      AnswersCase{"steps_twice", {"--steps", "5", "--name", "T.INC", "--steps=5"}}),
    ByLabel{});

// examples/table.bat, as a build on Windows runs it: beside
// tabrix.exe, by cmd, with no console. The POSIX program's table of 256
// steps by default, the name and the steps given; a failure is its status.
TEST(WindowsCommandLine, TheBatchFileMakesTheTable) {
  TempDir posixDir;
  ProgramSetup posix;
  posix.workingDirectory = posixDir.path();
  RunWithoutTerminal(posix, "TABLA.INC\n256\n", kExitTimeout);
  std::optional<std::string> expected = ReadFile(posixDir / "TABLA.INC");
  ASSERT_TRUE(expected.has_value());

  struct Case {
    std::vector<std::string> words;
    int status;
    const char* file;
    std::optional<std::string> bytes;
  } cases[] = {
      {{}, 0, "TABLA.INC", expected},
      {{"T.INC", "5"}, 0, "T.INC", FiveStepTable()},
      {{"T.INC", "abc"}, 106, "T.INC", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::copy_file(WindowsExePath(), dir / "tabrix.exe");
    std::filesystem::copy_file(TABRIX_EXAMPLES "/table.bat", dir / "table.bat");
    ProgramSetup setup = WineSetup(dir.path());
    setup.arguments = {"cmd", "/c", "table.bat"};
    setup.arguments.insert(setup.arguments.end(), c.words.begin(), c.words.end());
    PlainResult run = RunWithoutTerminal(setup, "", kExitTimeout);
    EXPECT_TRUE(run.status.Exited(c.status)) << run.status << "\n" << run.output << run.errors;
    EXPECT_TRUE(ReadFile(dir / c.file) == c.bytes) << c.file;
  }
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
  Script keys = CtrlCAtTheStepsPrompt;
  Outcome o = ExpectSameAsPosix({keys});
  EXPECT_TRUE(o.status.Exited(255)) << o.status << "\n" << o.dump;
  EXPECT_TRUE(o.files.empty());
}

// The table to a standard output whose reader stops reading: the program
// waits in a write to the full pipe, and the first Ctrl-C ends it there
// with 255, the pipe still unread, as the break key on a terminal does.
TEST(WindowsBreak, CtrlCWhileAWriteWaitsForThePipesReader) {
  TempDir dir;
  std::filesystem::path fifo = dir / "OUT.FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  SessionOptions options = WineSession(dir.path());
  options.output = StandardOutput::file;  // the FIFO, open for writing once read
  options.outputFile = fifo;
  PtySession session(options);
  ASSERT_TRUE(AwaitWineConsole(session))
      << "program output: " << ::testing::PrintToString(session.TerminalOutput());
  ASSERT_TRUE(AnswerDialogue(session, "", "32767")) << session.Dump();
  int full = ::fcntl(reader, F_GETPIPE_SZ) - 4096;
  int last = -1;
  bool waits = session.WaitUntil(
      [&] {
        int now = 0;
        ::ioctl(reader, FIONREAD, &now);
        bool still = now >= full && now == last;
        last = now;
        session.Pump(Millis(50));
        return still;
      },
      kPromptTimeout);
  ASSERT_TRUE(waits) << "the program did not fill the pipe\n" << session.Dump();
  ASSERT_TRUE(session.Running());
  session.Send("\x03");
  ExitStatus status = session.WaitForExit(Millis(10000));
  EXPECT_TRUE(status.Exited(255)) << status << "\n" << session.Dump();
  EXPECT_GE(FindRowContaining(session.Lines(), "^C"), 0) << session.Dump();
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  std::string header = TableHeader("32767");
  EXPECT_EQ(got.substr(0, header.size()), header);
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

// Names that reach past the files, a disk or a stream of a file, are
// refused as a path that is not there, and nothing is made. (The POSIX
// program makes a file of each such name.)
TEST(WindowsNamesBeyondTheFiles, AreRefusedWith3) {
  for (const char* nombre : {"A.INC:S", "\\\\.\\PhysicalDrive0", "\\\\?\\GLOBALROOT\\Device"}) {
    TempDir dir;
    TableRun run = RunWindowsTable(dir.path(), nombre, "5");
    EXPECT_TRUE(run.status.Exited(3)) << nombre << ": " << run.status;
    EXPECT_EQ(FindRowContaining(run.screen, "Runtime error 003 at 0000:00E1."), 4) << nombre;
    EXPECT_TRUE(FileNames(dir.path()).empty()) << nombre;
  }
}

// CON, also with an extension, is the console's screen, as Windows opens
// it for writing: the table shows there and no file is made.
TEST(WindowsDevices, ConShowsTheTable) {
  TempDir dir;
  TableRun run = RunWindowsTable(dir.path(), "con.inc", "5");
  EXPECT_TRUE(run.status.Exited(0)) << run.status;
  EXPECT_GE(FindRowContaining(run.screen, "Retlw 0xDA  ;   Paso=1"), 0);
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// A disk reached by a Unix path, with or without the drive letter, or by
// a link to it, takes no table: 005 at the create, before a byte is written.
TEST(WindowsBlockDevice, IsRefusedWith5AndLeftUntouched) {
  TempDir images;
  std::string before(64 * 1024, '\0');
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>('A' + i % 23);
  std::ofstream(images / "disk.img", std::ios::binary) << before;
  LoopDevice loop(images / "disk.img");
  if (loop.device().empty()) GTEST_SKIP() << loop.reason() << "; a block device is not tested";
  std::string unixName = loop.device();
  std::string dosName = unixName;
  for (char& c : dosName) {
    if (c == '/') c = '\\';
  }
  for (const std::string& nombre : {"Z:" + dosName, dosName, std::string("DISK")}) {
    TempDir dir;
    std::filesystem::create_symlink(unixName, dir / "DISK");
    TableRun run = RunWindowsTable(dir.path(), nombre, "5");
    EXPECT_TRUE(run.status.Exited(5)) << nombre << ": " << run.status;
    EXPECT_EQ(FindRowContaining(run.screen, "Runtime error 005 at 0000:00E1."), 4) << nombre;
  }
  loop.Detach();
  EXPECT_TRUE(ReadFile(images / "disk.img") == before) << "the table went over the disk";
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

// ---- Without a console --------------------------------------------------------------

// Started with no terminal, wine gives the program no console: the keys
// come from the standard input, CR or LF ends a line, the dialogue goes to
// the standard error, and the standard output carries only the table for
// an empty name and the error line. The dialogue is the POSIX program's
// without a terminal, byte for byte: all it wrote, less what belongs to
// the standard output.
struct StreamCase {
  const char* label;
  const char* input;
  std::string output;  // the standard output, whole
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.label; }

class WindowsStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(WindowsStreams, DialogueOnStandardErrorTableOnStandardOutput) {
  const StreamCase& c = GetParam();
  TempDir posixDir;
  ProgramSetup posix;
  posix.workingDirectory = posixDir.path();
  PlainResult reference = RunWithoutTerminal(posix, c.input, kExitTimeout);
  std::string dialogue = reference.errors + reference.output;
  std::size_t at = dialogue.find(c.output);
  ASSERT_NE(at, std::string::npos) << ::testing::PrintToString(dialogue);
  dialogue.erase(at, c.output.size());

  TempDir dir;
  PlainResult run = RunWithoutTerminal(WineSetup(dir.path()), c.input, kExitTimeout);
  EXPECT_EQ(run.status.Describe(), reference.status.Describe());
  EXPECT_TRUE(run.output == c.output) << ::testing::PrintToString(run.output);
  EXPECT_EQ(run.errors, dialogue);
  EXPECT_EQ(ReadFile(dir / "T.INC"), ReadFile(posixDir / "T.INC"));
}

INSTANTIATE_TEST_SUITE_P(Streams, WindowsStreams,
                         ::testing::Values(StreamCase{"cr_lf", "T.INC\r\n5\r\n", ""},
                                           StreamCase{"lf", "T.INC\n5\n", ""},
                                           StreamCase{"cr", "T.INC\r5\r", ""},
                                           StreamCase{"empty_name", "\n5\n", FiveStepTable()},
                                           StreamCase{"no_line_end", "T.INC\r\n5", ""},
                                           StreamCase{"letters", "T.INC\r\nabc\r\n",
                                                      "Runtime error 106 at 0000:00BC.\r\n"},
                                           StreamCase{"ended_early", "T.INC\r\n", ""}),
                         ByLabel{});

}  // namespace
}  // namespace tabrix::e2e::windows
