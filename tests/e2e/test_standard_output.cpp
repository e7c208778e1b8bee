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
// signal before its status says so.
TEST(StandardOutput, AReaderThatGoesAwayEndsWith160NotASignal) {
  int in[2];
  int out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  // The program, after its launcher where it runs under one.
  std::vector<std::string> command = Launcher();
  command.push_back(TabrixPath());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = DefaultEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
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
    ::execve(argv[0], argv.data(), envp.data());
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
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 160);
}

}  // namespace
}  // namespace tabrix::e2e
