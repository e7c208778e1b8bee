// The command line of the real program: the answers given by --name and
// --steps against the same answers typed, on a terminal and without one;
// their wrong uses; and the usage to an output whose reader is gone or
// that is briefly full.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

// A terminal that the program never takes: nothing is asked and nothing
// is sent to it but the closing lines on the standard error; no query of
// the cursor, no mode, no key waited for.
TEST(CommandLine, OnATerminalNothingIsAsked) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.setup.arguments = {"--name", "TABLA.INC", "--steps", "5"};
  PtySession session(options);
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), FiveStepTable());
  // The terminal's own output processing, never turned off, makes each LF
  // a CR LF: CR CR LF for the program's line ends.
  std::string shown;
  for (char ch :
       CrLfLines({"", " Finaliz\u00F3 el programa  TABRIX.EXE . Se cre\u00F3 el archivo: ",
                  "        TABLA.INC"})) {
    if (ch == '\n') shown += '\r';
    shown += ch;
  }
  EXPECT_EQ(session.TerminalOutput(), shown);
  EXPECT_TRUE(SameSettings(session.CurrentSettings(), session.SettingsAtStart()));
}

struct Finished {
  PlainResult result;
  std::map<std::string, std::string> files;
};

Finished RunIn(std::vector<std::string> arguments, const std::string& input) {
  TempDir dir;
  ProgramSetup setup;
  setup.workingDirectory = dir.path();
  setup.arguments = std::move(arguments);
  Finished run;
  run.result = RunWithoutTerminal(setup, input, kExitTimeout);
  for (const std::string& name : FileNames(dir.path())) {
    run.files[name] = ReadFile(dir / name).value_or("");
  }
  return run;
}

// The closing part of the dialogue on the standard error: from the empty
// line before the closing message on, or nothing.
std::string ClosingPart(const std::string& dialogue) {
  std::size_t at = dialogue.rfind("\r\n Finaliz");
  return at == std::string::npos ? "" : dialogue.substr(at);
}

struct AnswerCase {
  const char* label;
  std::string nombre;
  std::string pasos;
  bool joined;  // --name=FILE --steps=N; otherwise the values as words of their own
};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.label; }

class CommandLineAnswers : public ::testing::TestWithParam<AnswerCase> {};

// The same answers, typed on the standard input of a program without a
// terminal and given on the command line: the same files, standard output
// and status, and of the standard error only what follows the dialogue.
// The standard input of the second is never read.
TEST_P(CommandLineAnswers, AsTheSameAnswersTyped) {
  const AnswerCase& c = GetParam();
  Finished typed = RunIn({}, c.nombre + "\n" + c.pasos + "\n");
  ASSERT_NE(typed.result.status.how, ExitStatus::How::timedOut) << typed.result.status;
  std::vector<std::string> arguments = {"-x"};
  if (c.joined) {
    arguments.insert(arguments.end(), {"--steps=" + c.pasos, "--name=" + c.nombre});
  } else {
    arguments.insert(arguments.end(), {"--name", c.nombre, "--steps", c.pasos});
  }
  Finished answered = RunIn(arguments, "OTHER.INC\n9\n");
  EXPECT_EQ(answered.result.status.how, typed.result.status.how) << answered.result.status;
  EXPECT_EQ(answered.result.status.code, typed.result.status.code) << answered.result.status;
  EXPECT_EQ(answered.files, typed.files);
  EXPECT_EQ(answered.result.output, typed.result.output);
  EXPECT_EQ(answered.result.errors, ClosingPart(typed.result.errors));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CommandLineAnswers,
    ::testing::Values(AnswerCase{"table_file", "TABLA.INC", "5", false},
                      AnswerCase{"joined", "TABLA.INC", "5", true},
                      AnswerCase{"empty_name_to_standard_output", "", "5", true},
                      AnswerCase{"no_directory", "nodir/x.inc", "5", false},
                      AnswerCase{"not_a_number", "X.INC", "7abc", false},
                      AnswerCase{"one_step", "T.INC", "1", true},
                      AnswerCase{"low_16_bits", "T.INC", "65541", false},
                      AnswerCase{"hexadecimal_and_words_after", "T.INC", " $1F pasos", true},
                      AnswerCase{"empty_steps", "T.INC", "", false},
                      AnswerCase{"name_outside_ascii", "\u00F1and\u00FA.inc", "3", false},
                      // The line editor's 126 characters: a name cut there, then to 79 for
                      // the file; a number whose text beyond them is never read.
                      AnswerCase{"long_name", std::string(120, 'a') + "bcdefghij", "2", false},
                      // Appended, not "4" + std::string: g++ 12 at -O3 warns of an
                      // overlap in the insert that operator+ makes (-Wrestrict).
                      AnswerCase{"long_steps", "T.INC",
                                 std::string("4").append(125, ' ').append("x"), true}),
    ByLabel{});

struct UsageErrorCase {
  const char* label;
  std::vector<std::string> arguments;
  const char* message;  // the first line on the standard error
};
void PrintTo(const UsageErrorCase& c, std::ostream* out) { *out << c.label; }

class CommandLineUsageErrors : public ::testing::TestWithParam<UsageErrorCase> {};

// A wrong use of the two: its message and status, nothing asked, nothing
// made, nothing on the standard output.
TEST_P(CommandLineUsageErrors, EndWithTheirMessageAnd64) {
  const UsageErrorCase& c = GetParam();
  Finished run = RunIn(c.arguments, "TABLA.INC\n5\n");
  EXPECT_TRUE(run.result.status.Exited(64)) << run.result.status << "\n" << run.result.errors;
  EXPECT_EQ(run.result.output, "");
  EXPECT_TRUE(run.files.empty());
  EXPECT_EQ(run.result.errors, std::string(c.message) +
                                   "\nUsage: tabrix --name FILE --steps N (tabrix --help tells "
                                   "more)\n");
}

INSTANTIATE_TEST_SUITE_P(
    UsageErrors, CommandLineUsageErrors,
    ::testing::Values(
        UsageErrorCase{"name_alone",
                       {"--name", "TABLA.INC"},
                       "tabrix: --steps is missing: --name and --steps are given together"},
        UsageErrorCase{"steps_alone",
                       {"--steps=5"},
                       "tabrix: --name is missing: --name and --steps are given together"},
        UsageErrorCase{"name_twice",
                       {"--name", "A.INC", "--steps", "5", "--name=B.INC"},
                       "tabrix: --name is given twice"},
        UsageErrorCase{
            "steps_without_value", {"--name", "A.INC", "--steps"}, "tabrix: --steps has no value"},
        UsageErrorCase{"name_of_two_lines",
                       {"--name", "A.INC\nB.INC", "--steps", "5"},
                       "tabrix: the value of --name holds a control character"}),
    ByLabel{});

// The program with the arguments, no terminal, SIGPIPE as a shell leaves
// it, and its standard output and error the given descriptors (-1: the
// null device).
pid_t StartWithOutput(const std::vector<std::string>& arguments, int output, int errors = -1) {
  ProgramSetup setup;
  setup.arguments = arguments;
  ExecArguments args(setup);
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, STDIN_FILENO);
    ::dup2(output >= 0 ? output : quiet, STDOUT_FILENO);
    ::dup2(errors >= 0 ? errors : quiet, STDERR_FILENO);
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(args.argv[0], args.argv.data(), args.envp.data());
    ::_exit(127);
  }
  return child;
}

// Whether the process sleeps (state S in /proc). Given its answers on the
// command line, the program has no wait before its first write: a sleep
// is that write waiting for room.
bool Sleeping(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Ctrl-C while the table waits for the reader of a FIFO: the program ends
// with 255 and shows, on the standard error, only what the console shows
// after the dialogue: the "^C".
TEST(CommandLine, TheInterruptKeyWhileTheTableWaits) {
  if (!kHostTakesInterrupt) {
    GTEST_SKIP() << "the host (" TABRIX_HOST_NAME ") has no interrupt source";
  }
  TempDir dir;
  std::string fifo = (dir / "TABLA.INC").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);
  pid_t child = StartWithOutput({"--name", fifo, "--steps", "32767"}, -1, errors[1]);
  ASSERT_GE(child, 0);
  ::close(errors[1]);
  // The table has begun (the events are the program's by then), and then
  // it waits for room.
  pollfd begun{reader, POLLIN, 0};
  ASSERT_EQ(::poll(&begun, 1, static_cast<int>(kExitTimeout.count())), 1) << "no table came";
  auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !Sleeping(child)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the table never waited";
    ::usleep(1000);
  }
  ASSERT_EQ(ended, 0) << "ended before the key";
  ::kill(child, SIGINT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(reader);
  std::string shown;
  char buffer[256];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(errors[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(shown, "^C\r\n");
}

// ---- The rule of examples/table.mk ------------------------------------------------

// The firmware build's rule, run by make: the table of 256 steps the
// dialogue makes, nothing remade while it is there, and a run that fails
// (a table of one step) stops the build, the file it left deleted.
TEST(CommandLine, TheMakefileRuleMakesTheTable) {
  std::string makePath;
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin";
  for (std::size_t from = 0; makePath.empty() && from <= path.size();) {
    std::size_t end = std::min(path.find(':', from), path.size());
    std::string candidate = path.substr(from, end - from) + "/make";
    if (::access(candidate.c_str(), X_OK) == 0) makePath = candidate;
    from = end + 1;
  }
  if (makePath.empty()) GTEST_SKIP() << "no make on the PATH";
  std::string tabrix;
  for (const std::string& word : Launcher()) tabrix += word + " ";
  tabrix += TabrixPath();
  Finished reference = RunIn({}, "TABLA.INC\n256\n");
  ASSERT_EQ(reference.files.count("TABLA.INC"), 1u) << reference.result.errors;

  TempDir dir;
  ProgramSetup make;
  make.program = makePath;
  make.launcher = {};
  make.workingDirectory = dir.path();
  make.arguments = {"-f", TABRIX_EXAMPLES "/table.mk", "TABLA.INC", "TABRIX=" + tabrix};
  PlainResult run = RunWithoutTerminal(make, "", kExitTimeout);
  EXPECT_TRUE(run.status.Exited(0)) << run.status << "\n" << run.output << run.errors;
  EXPECT_EQ(ReadFile(dir / "TABLA.INC"), reference.files["TABLA.INC"]);
  EXPECT_NE(run.errors.find("        TABLA.INC\r\n"), std::string::npos) << run.errors;

  run = RunWithoutTerminal(make, "", kExitTimeout);
  EXPECT_TRUE(run.status.Exited(0)) << run.status;
  EXPECT_NE(run.output.find("up to date"), std::string::npos) << run.output;

  make.arguments.insert(make.arguments.end(), {"-B", "STEPS=1"});
  run = RunWithoutTerminal(make, "", kExitTimeout);
  EXPECT_TRUE(run.status.Exited(2)) << run.status;
  EXPECT_NE(run.output.find("Runtime error 20"), std::string::npos) << run.output;
  EXPECT_NE(run.errors.find("Error 20"), std::string::npos) << run.errors;
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{});
}

// ---- The usage to an output that refuses it, or makes it wait ---------------

// `tabrix --help | true` where true has already gone: the write meets a
// pipe without a reader, and the status says that the text is missing.
TEST(CommandLine, UsageToAReaderGoneIsStatusOne) {
  if (!kHostCatchesWriteEvents) {
    GTEST_SKIP() << "the host (" TABRIX_HOST_NAME ") leaves a reader gone to the system's signal";
  }
  for (const char* word : {"--help", "--version"}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);
    pid_t child = StartWithOutput({word}, out[1]);
    ASSERT_GE(child, 0);
    ::close(out[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << word << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << word;
  }
}

// The usage to a non-blocking pipe that is full when the program starts:
// the write waits until the pipe has room, as the table's does, and the
// text arrives whole. The pipe is emptied only once the program waits (or
// has ended, which is the fault).
TEST(CommandLine, UsageToAFullNonBlockingOutputWaitsForRoom) {
  if (!kHostWaitsForRoom) {
    GTEST_SKIP() << "the host (" TABRIX_HOST_NAME ") cannot wait for room in an output";
  }
  int out[2];
  ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
  std::size_t filled = 0;
  const std::string block(4096, '.');
  for (;;) {
    ssize_t n = ::write(out[1], block.data(), block.size());
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(errno, EAGAIN);
  pid_t child = StartWithOutput({"--help"}, out[1]);
  ASSERT_GE(child, 0);
  ::close(out[1]);

  int status = 0;
  pid_t ended = 0;
  auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !Sleeping(child)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program neither waits nor ends";
    ::usleep(1000);
  }
  ASSERT_EQ(ended, 0) << "ended without waiting for room, status "
                      << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));

  std::string got;
  pollfd p{out[0], POLLIN, 0};
  for (;;) {
    char buffer[4096];
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else {
      ASSERT_EQ(errno, EAGAIN);
      ASSERT_GT(::poll(&p, 1, static_cast<int>(kExitTimeout.count())), 0) << "no more output";
    }
  }
  ::close(out[0]);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GE(got.size(), filled);
  EXPECT_EQ(got.substr(0, filled), std::string(filled, '.'));
  EXPECT_EQ(got.substr(filled).rfind("Usage: tabrix [--name FILE --steps N]\n", 0), 0u)
      << got.substr(filled, 200);
  EXPECT_EQ(got.substr(got.size() - 23), "The manual: man tabrix\n");
}

}  // namespace
}  // namespace tabrix::e2e
