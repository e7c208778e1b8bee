// The POSIX terminal on a real pseudo-terminal.

#include "host/posix/terminal.hpp"

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/posix/posix_host.hpp"

namespace tabrix::host::posix {
namespace {

namespace child {

// The checks, run in a child whose controlling terminal is a fresh pseudo-
// terminal with "ab" and Enter typed ahead; returns 0, or the number of the
// first check that failed. A wait that never ends is cut short by the alarm.
int TerminalChild() {
  alarm(5);
  termios before{};
  if (tcgetattr(STDIN_FILENO, &before) != 0) return 1;
  struct sigaction intBefore {};
  sigaction(SIGINT, nullptr, &intBefore);
  PosixHost host;
  PosixTerminal t(host);
  if (t.Open() != TerminalKind::screen) return 2;
  termios raw{};
  tcgetattr(STDIN_FILENO, &raw);
  if ((raw.c_lflag & (ICANON | ECHO | IEXTEN)) != 0) return 3;
  if ((raw.c_lflag & ISIG) == 0 || (raw.c_lflag & NOFLSH) == 0) return 4;
  if ((raw.c_iflag & (ICRNL | IXON | ISTRIP)) != 0 || (raw.c_oflag & OPOST) != 0) return 5;
  if (raw.c_cc[VINTR] != 3 || raw.c_cc[VQUIT] != _POSIX_VDISABLE ||
      raw.c_cc[VSUSP] != _POSIX_VDISABLE || raw.c_cc[VLNEXT] != _POSIX_VDISABLE) {
    return 6;
  }
  if (t.Size().columns != 50 || t.Size().rows != 20) return 7;

  // Typed ahead and kept; the normal mode had made Enter an LF, and it is
  // Enter again.
  std::uint8_t keys[16];
  std::size_t got = 0;
  while (got < 3) {
    KeyRead r = t.ReadKeys(keys + got, sizeof keys - got, 1000);
    if (r.count == 0) return 8;
    got += r.count;
  }
  if (got != 3 || keys[0] != 'a' || keys[1] != 'b' || keys[2] != '\r') return 8;
  KeyRead r = t.ReadKeys(keys, sizeof keys, 30);
  if (!r.timedOut) return 9;

  // The host's interrupt source: the process goes on, the flag is raised
  // and the wait ends.
  InterruptFlag flag;
  host.InstallEventHandlers(flag, {});
  raise(SIGINT);
  r = t.ReadKeys(keys, sizeof keys, -1);
  if (!flag.Raised() || r.count != 0 || r.timedOut || r.ended) return 10;
  host.RestoreEventHandlers();

  t.Close();
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  if (after.c_iflag != before.c_iflag || after.c_oflag != before.c_oflag ||
      after.c_cflag != before.c_cflag || after.c_lflag != before.c_lflag ||
      std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) != 0) {
    return 11;
  }
  struct sigaction intAfter {};
  sigaction(SIGINT, nullptr, &intAfter);
  if (intAfter.sa_handler != intBefore.sa_handler) return 12;
  t.Close();  // a second close changes nothing
  return 0;
}

// Recursion the compiler cannot turn into a loop: each frame keeps a page of
// its own and calls the next through a volatile pointer, until the stack
// has no room left.
int Deeper(int n);
int (*volatile gDeeper)(int) = Deeper;
int Deeper(int n) {
  volatile char page[4096];
  page[0] = static_cast<char>(n);
  return gDeeper(n + 1) + page[0];
}

// Opens the terminal and overflows the stack; the fault's handler must
// still run and give the terminal back before the process ends by it.
int OverflowChild() {
  alarm(5);
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  PosixHost host;
  PosixTerminal t(host);
  if (t.Open() != TerminalKind::screen) return 2;
  return Deeper(0);
}

// Opens the terminal and sends itself the signal of gSignal, which must
// give the terminal back and end the process as that signal.
int gSignal = 0;
int SignalChild() {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  PosixHost host;
  PosixTerminal t(host);
  if (t.Open() != TerminalKind::screen) return 2;
  // A signal that cannot be sent here (the last real-time ones under an
  // emulator that keeps them for itself) ends no process either.
  if (kill(getpid(), gSignal) != 0) return 4;
  return 3;  // the signal did not end the process
}

// Starts with SIGHUP ignored, as nohup leaves it, opens the terminal and
// sends itself SIGHUP, which must stay ignored.
int IgnoredHangUpChild() {
  signal(SIGHUP, SIG_IGN);
  PosixHost host;
  PosixTerminal t(host);
  if (t.Open() != TerminalKind::screen) return 2;
  kill(getpid(), SIGHUP);
  t.Close();
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  return after.sa_handler == SIG_IGN ? 0 : 4;
}

}  // namespace child

// Runs child in a process of its own whose controlling terminal, and
// standard handles, are the pseudo-terminal's; its result is the exit
// status.
pid_t ForkOnTerminal(int master, int slave, int (*child)()) {
  pid_t pid = fork();
  if (pid == 0) {
    ::close(master);
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(100);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    ::close(slave);
    _exit(child());
  }
  return pid;
}

TEST(PosixTerminal, RawModeWhileOpenAndEverythingBackAfterClose) {
  winsize size{};
  size.ws_col = 50;
  size.ws_row = 20;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  // Typed ahead before the terminal is opened, in its normal mode.
  ASSERT_EQ(::write(master, "ab\r", 3), 3);
  pid_t pid = ForkOnTerminal(master, slave, child::TerminalChild);
  ASSERT_GE(pid, 0);
  ::close(slave);
  // The child's output is read, so that no write of it can block.
  char sink[256];
  while (::read(master, sink, sizeof sink) > 0) {
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
}

// A real stack overflow, which no stack check of the program's can see when
// the stack has no limit: the terminal is given back all the same.
TEST(PosixTerminal, AStackOverflowStillGivesTheTerminalBack) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  pid_t pid = ForkOnTerminal(master, slave, child::OverflowChild);
  ASSERT_GE(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  ::close(slave);
  ::close(master);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "raw mode left on";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Every signal whose default action ends the process gives the terminal
// back first, the real-time signals among them, and the process still ends
// by that signal. Under qemu-user the last real-time signals cannot be
// sent at all.
TEST(PosixTerminal, EverySignalThatEndsTheProcessGivesTheTerminalBack) {
  // SIGINT and SIGFPE are the host's (the interrupt key, the division
  // fault), whose end sequence gives the terminal back.
  std::vector<int> signals = {SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                              SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int s : {SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2, SIGRTMAX}) signals.push_back(s);
  for (int signo : signals) {
    SCOPED_TRACE(std::string("signal ") + std::to_string(signo) + " (" + strsignal(signo) + ")");
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    child::gSignal = signo;
    pid_t pid = ForkOnTerminal(master, slave, child::SignalChild);
    ASSERT_GE(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    ::close(slave);
    ::close(master);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 4) {
      EXPECT_GE(signo, SIGRTMIN) << "a signal every system has could not be sent";
      std::printf("[ signals  ] signal %d cannot be sent on this system\n", signo);
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo)
        << (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                              : "ended by " + std::to_string(WTERMSIG(status)));
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "raw mode left on";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

TEST(PosixTerminal, ASignalIgnoredAtTheStartStaysIgnored) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = ForkOnTerminal(master, slave, child::IgnoredHangUpChild);
  ASSERT_GE(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ::close(slave);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check that failed";
}

}  // namespace
}  // namespace tabrix::host::posix
