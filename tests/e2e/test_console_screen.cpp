// The console as it draws on a real terminal: the dialogue's glyphs, where
// it starts, the line editor's keys, wrapping and scrolling made by the
// console itself, the break key, and the terminal's settings given back on
// every way out.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

constexpr Millis kKeyPause{30};
// Longer than the console waits after a lone Esc before it takes it as
// the Esc key rather than the start of a sequence.
constexpr Millis kAfterEsc{150};

const std::string kAskName =
    "Elija nombre de archivo -- v\u00e1lido para DOS -- para el coseno desde 0 a PI";
const std::string kNameLine = "\u00bfNombre? --> ";
const std::string kAskSteps = "Elija cuantos pasos usa";
const std::string kStepsLine = "\u00bfPasos? --> ";
const std::string kFinished = " Finaliz\u00f3 el programa  TABRIX.EXE . Se cre\u00f3 el archivo:";

// A name of letters that shows where any piece of it came from.
std::string Letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::vector<std::string> Screen(std::vector<std::string> rows, std::size_t height = 25) {
  rows.resize(height);
  return rows;
}

bool LineIs(PtySession& s, int row, const std::string& text) {
  return s.WaitUntil([&] { return s.Line(row) == text; }, kPromptTimeout);
}

TEST(ConsoleScreen, DialogueLineForLine) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status;
  EXPECT_EQ(session.Lines(), Screen({kAskName, kNameLine + "TABLA.INC", kAskSteps, kStepsLine + "5",
                                     "", kFinished, "        TABLA.INC"}))
      << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{7, 0}));
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
}

// Nothing is cleared: the dialogue begins where the cursor stood.
TEST(ConsoleScreen, StartsWhereTheCursorStands) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.screenBefore = "first line\r\nsecond line\r\nabc";
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status;
  EXPECT_EQ(session.Lines(),
            Screen({"first line", "second line", "abc" + kAskName, kNameLine + "TABLA.INC",
                    kAskSteps, kStepsLine + "5", "", kFinished, "        TABLA.INC"}))
      << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{9, 0}));
}

// Esc empties the line; Ctrl-F brings the erased characters back.
TEST(ConsoleLineEditor, EscErasesAndCtrlFRecalls) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("abc");
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "abc")) << session.Dump();
  session.Send("\x1b");
  session.Pump(kAfterEsc);
  ASSERT_TRUE(LineIs(session, 1, kNameLine.substr(0, kNameLine.size() - 1))) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{1, 13}));
  session.Send("\x06");
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "abc")) << session.Dump();
  session.Send("\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status;
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"abc"});
}

// At the step prompt Ctrl-F recalls what the name line left in the buffer
// beyond the characters typed over it: "5" over "77" recalls a "7".
TEST(ConsoleLineEditor, RecallReachesThePreviousLine) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("77\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5");
  session.Pump(kKeyPause);
  session.Send("\x06");
  ASSERT_TRUE(LineIs(session, 3, kStepsLine + "57")) << session.Dump();
  session.Send("\r");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status;
  std::optional<std::string> file = ReadFile(dir / "77");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->substr(0, TableHeader("57").size()), TableHeader("57"));
}

class ConsoleBackspace : public ::testing::TestWithParam<char> {};

TEST_P(ConsoleBackspace, ErasesOneCharacter) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("abcd");
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "abcd")) << session.Dump();
  session.Send(std::string(1, GetParam()));
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "abc")) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{1, 16}));
  session.Send("\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"abc"});
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleBackspace, ::testing::Values('\x7f', '\x08'),
                         [](const ::testing::TestParamInfo<char>& p) {
                           return p.param == '\x7f' ? std::string("delete_code")
                                                    : std::string("ctrl_h");
                         });

// A line takes 126 characters; the keys beyond are ignored without echo.
TEST(ConsoleLineEditor, LineTakesAtMost126Characters) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  std::string typed = Letters(130);
  session.Send(typed);
  std::string kept = typed.substr(0, 126);
  ASSERT_TRUE(LineIs(session, 2, kept.substr(67))) << session.Dump();
  session.Pump(Millis(200));
  EXPECT_EQ(session.Line(1), kNameLine + kept.substr(0, 67));
  EXPECT_EQ(session.Line(2), kept.substr(67));
  EXPECT_EQ(session.Cursor(), (Position{2, 59}));
  session.Send("\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  // The file has the first 79 characters, and the closing line names it.
  EXPECT_EQ(session.Line(7), "        " + kept.substr(0, 72)) << session.Dump();
  EXPECT_EQ(session.Line(8), kept.substr(72, 7));
  EXPECT_EQ(session.Cursor(), (Position{9, 0}));
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{kept.substr(0, 79)});
}

// Keys without a character, Tab, Ctrl-Z and Alt with a letter do nothing.
TEST(ConsoleLineEditor, KeysWithoutCharactersAreIgnored) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("a");
  for (const char* key : {"\x1b[A", "\x1bOP", "\t", "\x1a", "\x1bx", "\x1b[3~", "\x1b[1;5C"}) {
    session.Send(key);
    session.Pump(kKeyPause);
  }
  session.Send("b");
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "ab")) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{1, 15}));
  EXPECT_TRUE(session.Running()) << "Ctrl-Z must not stop the program";
  session.Send("\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"ab"});
}

TEST(ConsoleLineEditor, TypedEnyeReachesTheFileName) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("a\xc3\xb1o.inc");
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "a\u00f1o.inc")) << session.Dump();
  session.Send("\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  EXPECT_EQ(session.Line(6), "        a\u00f1o.inc") << session.Dump();
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"a\u00f1o.inc"});
  EXPECT_EQ(ReadFile(dir / "a\u00f1o.inc"), FiveStepTable());
}

struct WrapCase {
  const char* label;
  int columns;
  std::string nombre;
  std::vector<std::string> screen;
  Position cursor;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.label; }

class ConsoleWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ConsoleWrap, LongLinesGoOnInTheNextRow) {
  TABRIX_NEEDS_TERMINAL();
  const WrapCase& c = GetParam();
  TempDir dir;
  PtySession session(InDirectory(dir.path(), c.columns, 25));
  ASSERT_TRUE(AnswerDialogue(session, c.nombre, "5"));
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  EXPECT_EQ(session.Lines(), Screen(c.screen)) << session.Dump();
  EXPECT_EQ(session.Cursor(), c.cursor);
}

const std::string kSeventy = Letters(70);
const std::string kSeventyTwo = Letters(72);

INSTANTIATE_TEST_SUITE_P(
    Widths, ConsoleWrap,
    ::testing::Values(
        WrapCase{"forty_columns",
                 40,
                 "TABLA.INC",
                 {"Elija nombre de archivo -- v\u00e1lido para D",
                  "OS -- para el coseno desde 0 a PI", kNameLine + "TABLA.INC", kAskSteps,
                  kStepsLine + "5", "", " Finaliz\u00f3 el programa  TABRIX.EXE . Se c",
                  "re\u00f3 el archivo:", "        TABLA.INC"},
                 {9, 0}},
        WrapCase{"name_past_eighty_columns",
                 80,
                 kSeventy,
                 {kAskName, kNameLine + kSeventy.substr(0, 67), kSeventy.substr(67), kAskSteps,
                  kStepsLine + "5", "", kFinished, "        " + kSeventy},
                 {8, 0}},
        // Eight blanks and 72 characters fill the row: the wrap and then the
        // line end leave an empty row.
        WrapCase{"closing_line_of_exactly_eighty",
                 80,
                 kSeventyTwo,
                 {kAskName, kNameLine + kSeventyTwo.substr(0, 67), kSeventyTwo.substr(67),
                  kAskSteps, kStepsLine + "5", "", kFinished, "        " + kSeventyTwo, ""},
                 {9, 0}}),
    ByLabel{});

// Erasing goes back along the row; in column 0 each further erase blanks
// that column and leaves the row above as it was.
TEST(ConsoleLineEditor, EraseStopsAtColumnZero) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send(kSeventy);
  ASSERT_TRUE(LineIs(session, 2, kSeventy.substr(67))) << session.Dump();
  for (int i = 0; i < 5; ++i) {
    session.Send("\x7f");
    session.Pump(kKeyPause);
  }
  ASSERT_TRUE(LineIs(session, 2, "")) << session.Dump();
  EXPECT_EQ(session.Line(1), kNameLine + kSeventy.substr(0, 67));
  EXPECT_EQ(session.Cursor(), (Position{2, 0}));
  session.Send("\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{kSeventy.substr(0, 65)});
}

// A line end on the bottom row scrolls the screen up one row.
TEST(ConsoleScreen, ScrollsOnTheBottomRow) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  for (int i = 0; i < 24; ++i) {
    options.screenBefore.append("L").append(std::to_string(i)).append("\r\n");
  }
  options.screenBefore += "L24";
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  std::vector<std::string> expected;
  for (int i = 7; i < 24; ++i) expected.push_back(std::string("L").append(std::to_string(i)));
  for (const std::string& line :
       {"L24" + kAskName, kNameLine + "TABLA.INC", kAskSteps, kStepsLine + "5", std::string(),
        kFinished, std::string("        TABLA.INC"), std::string()}) {
    expected.push_back(line);
  }
  EXPECT_EQ(session.Lines(), expected) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{24, 0}));
}

// Ctrl-C while typing: "^C" right behind the typed text, status 255, no
// error line, nothing created.
TEST(ConsoleBreak, WhileTyping) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Send("abc");
  ASSERT_TRUE(LineIs(session, 1, kNameLine + "abc")) << session.Dump();
  session.Send("\x03");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(255)) << status;
  EXPECT_EQ(session.Lines(), Screen({kAskName, kNameLine + "abc^C"})) << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{2, 0}));
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// Ctrl-C while the terminal's output is suspended (tcflow TCOOFF, as a
// stuck terminal looks), at either prompt, with a key's echo waiting or
// not: the program still ends with 255 and gives the terminal its settings
// back. The "^C" that the terminal cannot take may be lost.
TEST(ConsoleBreak, WhileTheTerminalsOutputIsSuspended) {
  TABRIX_NEEDS_TERMINAL();
  struct Case {
    const char* name;
    const char* nombre;  // answered before the suspension; null: none
    const char* typed;   // typed while suspended, before Ctrl-C
  };
  for (const Case& c : {Case{"at the name", nullptr, ""}, Case{"at the count", "T.INC", "7"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PtySession session(InDirectory(dir.path()));
    ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
    if (c.nombre != nullptr) {
      session.Send(std::string(c.nombre) + "\r");
      ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
    }
    session.SuspendOutput(true);
    session.Send(std::string(c.typed) + "\x03");
    ExitStatus status = session.WaitForExit(kExitTimeout);
    EXPECT_TRUE(status.Exited(255)) << status << "\n" << session.Dump();
    EXPECT_TRUE(SameSettings(session.CurrentSettings(), session.SettingsAtStart()))
        << DescribeSettings(session.CurrentSettings());
    EXPECT_TRUE(FileNames(dir.path()).empty());
  }
}

// Ctrl-C while the program waits in a call of the system's for the table
// file: in the open of a FIFO that nobody reads, or in a write to a FIFO
// whose reader stopped reading. The wait ends there with 255: "^C" right
// below the step line, no error line, no closing lines.
struct FifoWait {
  const char* label;
  const char* pasos;
  bool reader;  // a reader opens the FIFO, then reads nothing
};
void PrintTo(const FifoWait& c, std::ostream* out) { *out << c.label; }

class ConsoleBreakInAWait : public ::testing::TestWithParam<FifoWait> {};

TEST_P(ConsoleBreakInAWait, EndsWith255) {
  TABRIX_NEEDS_TERMINAL();
  const FifoWait& c = GetParam();
  TempDir dir;
  std::filesystem::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, "fifo", c.pasos));
  int reader = -1;
  if (c.reader) {
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The program fills the pipe and waits in a write.
    int full = ::fcntl(reader, F_GETPIPE_SZ) - 4096;
    ASSERT_TRUE(session.WaitUntil(
        [&] {
          int waiting = 0;
          return ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= full;
        },
        kExitTimeout))
        << session.Dump();
  } else {
    session.Pump(Millis(300));  // the program is now held in the FIFO's open
  }
  ASSERT_TRUE(session.Running()) << session.Dump();
  session.Send("\x03");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(255)) << status;
  EXPECT_EQ(session.Lines(),
            Screen({kAskName, kNameLine + "fifo", kAskSteps, kStepsLine + c.pasos, "^C"}))
      << session.Dump();
  EXPECT_EQ(session.Cursor(), (Position{5, 0}));
  if (reader >= 0) {
    // What the pipe holds is the table's beginning, and never its end.
    std::string got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(reader);
    std::string header = TableHeader(c.pasos);
    EXPECT_EQ(got.substr(0, header.size()), header);
    EXPECT_EQ(got.find("Fin de la tabla"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Fifo, ConsoleBreakInAWait,
                         ::testing::Values(FifoWait{"no_reader", "5", false},
                                           FifoWait{"reader_stopped", "32767", true}),
                         ByLabel{});

// The console reads the keyboard even when the standard input is not it.
TEST(ConsoleScreen, StandardInputFromDevNull) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.input = StandardInput::devNull;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(0));
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
  EXPECT_EQ(session.Line(1), kNameLine + "TABLA.INC") << session.Dump();
}

// --- The terminal's settings -------------------------------------------------

enum class WayOut { normalEnd, runtimeError, breakKey, terminate, hangUp };

struct WayOutCase {
  const char* label;
  WayOut way;
};

void PrintTo(const WayOutCase& c, std::ostream* out) { *out << c.label; }

class ConsoleTerminalSettings : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(ConsoleTerminalSettings, GivenBackOnEveryWayOut) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  // While the console reads keys the terminal is its own, in raw mode;
  // otherwise there would be nothing to give back.
  termios reading = session.CurrentSettings();
  EXPECT_EQ(reading.c_lflag & (ICANON | ECHO), 0u) << DescribeSettings(reading);

  switch (GetParam().way) {
    case WayOut::normalEnd:
      session.Send("TABLA.INC\r");
      ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
      session.Send("5\r");
      break;
    case WayOut::runtimeError:
      session.Send("t.inc\r");
      ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
      session.Send("abc\r");
      break;
    case WayOut::breakKey:
      session.Send("ab\x03");
      break;
    case WayOut::terminate:
      session.Signal(SIGTERM);
      break;
    case WayOut::hangUp:
      session.Signal(SIGHUP);
      break;
  }
  ExitStatus status = session.WaitForExit(kExitTimeout);
  ASSERT_NE(status.how, ExitStatus::How::timedOut) << session.Dump();
  termios after = session.CurrentSettings();
  EXPECT_TRUE(SameSettings(after, session.SettingsAtStart()))
      << "after: " << DescribeSettings(after)
      << "\nbefore: " << DescribeSettings(session.SettingsAtStart()) << "\n"
      << status;
}

INSTANTIATE_TEST_SUITE_P(Ways, ConsoleTerminalSettings,
                         ::testing::Values(WayOutCase{"normal_end", WayOut::normalEnd},
                                           WayOutCase{"runtime_error", WayOut::runtimeError},
                                           WayOutCase{"break_key", WayOut::breakKey},
                                           WayOutCase{"sigterm", WayOut::terminate},
                                           WayOutCase{"sighup", WayOut::hangUp}),
                         ByLabel{});

// Stopped, the program gives the terminal back as it found it; continued,
// it takes it again and the dialogue goes on.
TEST(ConsoleTerminalSettings, StopAndContinue) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStop(kPromptTimeout)) << "the program did not stop\n"
                                                   << session.Dump();
  termios stopped = session.CurrentSettings();
  EXPECT_TRUE(SameSettings(stopped, session.SettingsAtStart()))
      << "while stopped: " << DescribeSettings(stopped)
      << "\nbefore: " << DescribeSettings(session.SettingsAtStart());

  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitUntil([&] { return !session.Stopped(); }, kPromptTimeout));
  session.Pump(Millis(100));
  termios resumed = session.CurrentSettings();
  EXPECT_EQ(resumed.c_lflag & (ICANON | ECHO), 0u) << DescribeSettings(resumed);
  session.Send("TABLA.INC\r");
  ASSERT_TRUE(WaitForPrompt(session, kStepsPrompt));
  session.Send("5\r");
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status;
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
  EXPECT_TRUE(SameSettings(session.CurrentSettings(), session.SettingsAtStart()));
}

// Stopped by SIGSTOP, which the program cannot catch, and given the shell's
// settings meanwhile as a shell does with a stopped job: continued, the
// program puts raw mode back itself, so the answer to its new cursor
// question is read, never echoed, and a key shows as itself.
TEST(ConsoleTerminalSettings, StopByStopSignalAndContinue) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  session.Signal(SIGSTOP);
  ASSERT_TRUE(session.WaitForStop(kPromptTimeout)) << session.Dump();
  session.SetSettings(session.SettingsAtStart());
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitUntil(
      [&] { return !session.Stopped() && (session.CurrentSettings().c_lflag & ECHO) == 0; },
      kPromptTimeout))
      << DescribeSettings(session.CurrentSettings());
  session.Send("cd");
  ASSERT_TRUE(session.WaitForText(kNameLine + "cd", kPromptTimeout)) << session.Dump();
  EXPECT_EQ(session.Line(1), kNameLine + "cd") << session.Dump();
  EXPECT_EQ(session.TerminalOutput().find("^["), std::string::npos) << session.Dump();
  session.Send("\x03");
  EXPECT_TRUE(session.WaitForExit(kExitTimeout).Exited(255));
}

}  // namespace
}  // namespace tabrix::e2e
