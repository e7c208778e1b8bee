// An empty name sends the table to the standard output. Redirected to a
// file or a pipe, the output carries the table's bytes unchanged and
// nothing else: the dialogue stays on the terminal. The prompts are looked
// for in the output too, so that one that strays there fails the
// comparison rather than the wait.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

TEST(StandardOutput, EmptyNameToFile) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  std::filesystem::path out = dir / "out.bin";
  SessionOptions options = InDirectory(dir.path());
  options.output = StandardOutput::file;
  options.outputFile = out;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "", "5", [&] { return ReadFile(out).value_or(""); }));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();

  std::string written = ReadFile(out).value_or("");
  EXPECT_EQ(written, FiveStepTable());
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(StandardOutput, EmptyNameToPipe) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.output = StandardOutput::pipe;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "", "5", [&] { return session.CapturedOutput(); }));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();

  const std::string& written = session.CapturedOutput();
  EXPECT_EQ(written, FiveStepTable());
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// A longer table through a redirected standard output: all of it arrives,
// in order, for a table well over one block.
TEST(StandardOutput, LongTableToFileArrivesWhole) {
  TABRIX_NEEDS_TERMINAL();
  TempDir refDir;
  TableRun reference = RunTable(refDir.path(), "REF.INC", "300");
  ASSERT_TRUE(reference.status.Exited(0)) << reference.status;
  ASSERT_TRUE(reference.file.has_value());

  TempDir dir;
  std::filesystem::path out = dir / "out.bin";
  SessionOptions options = InDirectory(dir.path());
  options.output = StandardOutput::file;
  options.outputFile = out;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "", "300", [&] { return ReadFile(out).value_or(""); }));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  std::string written = ReadFile(out).value_or("");
  EXPECT_TRUE(written == *reference.file)
      << written.size() << " bytes against " << reference.file->size();
}

// The table to a standard output whose reader goes away after 10 bytes, as
// with `| head -c 10`, and no terminal: those bytes are the table's (the
// dialogue goes to the standard error), the writes fail with 160, and the
// error line that cannot be written either does not end the process by a
// signal before its status says so. A host that leaves a closed pipe to
// its system is ended by the system's SIGPIPE instead.
TEST(StandardOutput, AReaderThatGoesAwayEndsWith160NotASignal) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // The program, after its launcher where it runs under one.
  ExecArguments args{ProgramSetup{}};
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // no controlling terminal: the answers come from the pipe
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], quiet}) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(args.argv[0], args.argv.data(), args.envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ASSERT_EQ(::write(in[1], "\n32767\n", 7), 7);
  ::close(in[1]);
  char first[10];
  std::size_t got = 0;
  while (got < sizeof first) {
    ssize_t n = ::read(out[0], first + got, sizeof first - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(std::string(first, got), FiveStepTable().substr(0, sizeof first));
  if (!kHostCatchesWriteEvents) {
    // The host leaves the closed pipe to the system, which ends the process.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    return;
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 160);
}

// Standard descriptors closed at the start, with a terminal and without.
// Whatever the program opens itself (its terminal, the pipe that wakes its
// wait for keys) must not take their numbers: a closed input is the end of
// the input, as an empty one is, and a write to a closed output fails as
// it always did (6), never going to the terminal or that pipe instead.
TEST(StandardOutput, ClosedStandardDescriptors) {
  struct Case {
    const char* name;
    bool terminal;
    std::vector<int> closed;
    const char* nombre;  // the answers; without a terminal, on the input
    int status;
  };
  const Case cases[] = {
      {"<&- without a terminal", false, {0}, nullptr, 0},
      {">&- 2>&- without a terminal, to a file", false, {1, 2}, "T.INC", 0},
      {">&- 2>&- without a terminal, to the output", false, {1, 2}, "", HostError(6)},
      {"<&- on a terminal", true, {0}, "T.INC", 0},
      {">&- 2>&- on a terminal, to the output", true, {1, 2}, "", HostError(6)},
  };
  TempDir emptyDir;
  ProgramSetup emptySetup;
  emptySetup.workingDirectory = emptyDir.path();
  PlainResult emptyInput = RunWithoutTerminal(emptySetup, "", kExitTimeout);
  ASSERT_TRUE(emptyInput.status.Exited(0)) << emptyInput.status;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string nombre = c.nombre != nullptr ? c.nombre : "";
    if (!c.terminal) {
      ProgramSetup setup;
      setup.workingDirectory = dir.path();
      setup.closed = c.closed;
      std::string input = c.nombre != nullptr ? nombre + "\n5\n" : "";
      PlainResult r = RunWithoutTerminal(setup, input, kExitTimeout);
      EXPECT_TRUE(r.status.Exited(c.status)) << r.status;
      if (c.nombre == nullptr) {
        EXPECT_EQ(r.output, emptyInput.output);
      }
      if (!nombre.empty()) {
        EXPECT_EQ(ReadFile(dir / nombre), FiveStepTable());
      }
      continue;
    }
    if (!kHostHasTerminal) continue;  // said at the end
    SessionOptions options = InDirectory(dir.path());
    options.setup.closed = c.closed;
    PtySession session(options);
    ASSERT_TRUE(AnswerDialogue(session, nombre, "5"));
    ExitStatus status = session.WaitForExit(kExitTimeout);
    EXPECT_TRUE(status.Exited(c.status)) << status << "\n" << session.Dump();
    if (!nombre.empty()) {
      EXPECT_EQ(ReadFile(dir / nombre), FiveStepTable());
    }
    EXPECT_EQ(session.TerminalOutput().find("Retlw"), std::string::npos) << session.Dump();
  }
  if (!kHostHasTerminal) {
    GTEST_SKIP() << "the cases on a pseudo-terminal: the host (" TABRIX_HOST_NAME
                    ") has no terminal";
  }
}

// The closed descriptors again, in a mount namespace of the program's own
// where /dev/null is not the null device: a regular file that could hand
// the program its answers, another character device, or nothing at all (an
// empty /dev, one with only the terminal). The number is still held by
// something that reads as an end and refuses writes, and no descriptor of
// the program's own takes it.
TEST(StandardOutput, ClosedStandardDescriptorsWithoutTheNullDevice) {
  ProgramSetup probe;
  probe.program = "/usr/bin/unshare";
  probe.launcher.clear();
  probe.arguments = {"-m", "/bin/sh", "-c", "mount -t tmpfs none /dev"};
  PlainResult allowed = RunWithoutTerminal(probe, "", kExitTimeout);
  if (!allowed.status.Exited(0)) {
    GTEST_SKIP() << "no mount namespace with a tmpfs over /dev here (unshare -m: " << allowed.status
                 << "; " << allowed.errors << ")";
  }
  TempDir fakes;
  std::filesystem::path fakeNull = fakes / "fake-null";
  {
    std::ofstream out(fakeNull, std::ios::binary);
    out << "victim.txt\n5\n";
  }
  struct Case {
    const char* name;
    std::string mounts;  // run as root in the namespace before the program starts
    bool terminal;
    std::vector<int> closed;
    int status;
  };
  const Case cases[] = {
      {"a regular file at /dev/null, <&-",
       "mount --bind '" + fakeNull.string() + "' /dev/null",
       false,
       {0},
       0},
      {"another character device at /dev/null, <&-",
       "mount --bind /dev/zero /dev/null",
       false,
       {0},
       0},
      {"an empty /dev, <&- >&-", "mount -t tmpfs none /dev", false, {0, 1}, HostError(6)},
      {"a /dev with only the terminal, >&- on a terminal",
       "mount -t tmpfs none /dev && mknod /dev/tty c 5 0",
       true,
       {1},
       HostError(6)},
  };
  TempDir emptyDir;
  ProgramSetup emptySetup;
  emptySetup.workingDirectory = emptyDir.path();
  PlainResult emptyInput = RunWithoutTerminal(emptySetup, "", kExitTimeout);
  ASSERT_TRUE(emptyInput.status.Exited(0)) << emptyInput.status;

  constexpr Millis kEndTimeout{10000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    setup.closed = c.closed;
    // The mounts, then the program (after its own launcher, if any) in the
    // shell's place: $0 and its arguments.
    setup.launcher = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                      c.mounts + R"( && exec "$0" "$@")"};
    for (const std::string& word : Launcher()) setup.launcher.push_back(word);
    if (!c.terminal) {
      PlainResult r = RunWithoutTerminal(setup, "", kEndTimeout);
      EXPECT_TRUE(r.status.Exited(c.status)) << r.status << "\n" << r.errors;
      if (c.status == 0) {
        EXPECT_EQ(r.output, emptyInput.output);
      }
      EXPECT_TRUE(FileNames(dir.path()).empty());
      continue;
    }
    if (!kHostHasTerminal) continue;
    SessionOptions options = InDirectory(dir.path());
    options.setup = setup;
    PtySession session(options);
    ASSERT_TRUE(AnswerDialogue(session, "", "5"));
    ExitStatus status = session.WaitForExit(kEndTimeout);
    EXPECT_TRUE(status.Exited(c.status)) << status << "\n" << session.Dump();
    EXPECT_EQ(session.TerminalOutput().find("Retlw"), std::string::npos) << session.Dump();
  }
  if (!kHostHasTerminal) {
    GTEST_SKIP() << "the case on a pseudo-terminal: the host (" TABRIX_HOST_NAME
                    ") has no terminal";
  }
}

// A table file made while the standard output is closed must not take its
// place: the error line of a run that fails once the file is made is lost
// with the output, never written into the table.
TEST(StandardOutput, AClosedOutputIsNotTheTableFile) {
  if (!kHostGuardsClosedStreams) {
    GTEST_SKIP() << "the host (" TABRIX_HOST_NAME
                    ") keeps no number for a closed standard "
                    "stream: the table file takes it, and the error line goes into the table";
  }
  TempDir dir;
  ProgramSetup setup;
  setup.workingDirectory = dir.path();
  setup.closed = {1};
  PlainResult r = RunWithoutTerminal(setup, "T.INC\n1\n", kExitTimeout);
  EXPECT_TRUE(r.status.Exited(200) || r.status.Exited(207)) << r.status;
  std::optional<std::string> table = ReadFile(dir / "T.INC");
  ASSERT_TRUE(table.has_value());
  EXPECT_NE(table->find("Cantidad de pasos"), std::string::npos) << *table;
  EXPECT_EQ(table->find("Runtime error"), std::string::npos) << *table;
}

}  // namespace
}  // namespace tabrix::e2e
