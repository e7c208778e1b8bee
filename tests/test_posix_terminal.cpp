// The POSIX terminal on a real pseudo-terminal, and the cutting of its
// cursor position report out of the keys that come with it.

#include "host/posix/terminal.hpp"

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/posix/posix_host.hpp"

namespace tabrix::host {
namespace {

namespace posix {

// The checks, run in a child whose controlling terminal is a fresh pseudo-
// terminal with "ab" and Enter typed ahead; returns 0, or the number of the
// first check that failed. A wait that never ends is cut short by the alarm.
int TerminalChild() {
  alarm(5);
  termios before{};
  if (tcgetattr(STDIN_FILENO, &before) != 0) return 1;
  struct sigaction intBefore {};
  sigaction(SIGINT, nullptr, &intBefore);
  PosixTerminal t;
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
  PosixHost host;
  InterruptFlag flag;
  host.TakeOverEvents(flag, {});
  raise(SIGINT);
  r = t.ReadKeys(keys, sizeof keys, -1);
  if (!flag.Raised() || !r.interruptKey) return 10;
  host.GiveBackEvents();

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

}  // namespace posix

TEST(PosixTerminal, RawModeWhileOpenAndEverythingBackAfterClose) {
  winsize size{};
  size.ws_col = 50;
  size.ws_row = 20;
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  // Typed ahead before the terminal is opened, in its normal mode.
  ASSERT_EQ(::write(master, "ab\r", 3), 3);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(master);
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) _exit(100);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    ::close(slave);
    _exit(posix::TerminalChild());
  }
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

TEST(CutCursorReport, KeepsTheKeysAroundItInOrder) {
  struct Case {
    std::string bytes;
    bool found;
    std::string left;
    int row, column;  // from 0
  };
  const Case cases[] = {
      {"ab\x1b[5;10Rcd", true, "abcd", 4, 9},
      {"\x1b[1;1R", true, "", 0, 0},
      {"\x1b[A\x1b[3;4R\x1b[B", true, "\x1b[A\x1b[B", 2, 3},
      {"\x1b\x1b[3;4Rx", true, "\x1bx", 2, 3},  // a lone Esc typed before it stays
      {"\xc3\xa1\x1b[7;2R", true, "\xc3\xa1", 6, 1},
      {"abc", false, "abc", 0, 0},
      {"ab\x1b[5;1", false, "ab\x1b[5;1", 0, 0},  // not all of it yet
      {"\x1b[?5;1R", false, "\x1b[?5;1R", 0, 0},
      {"\x1b[1;2;3R", false, "\x1b[1;2;3R", 0, 0},
      {"\x1b[5R", false, "\x1b[5R", 0, 0},
      {"\x1b[;5R", false, "\x1b[;5R", 0, 0},
  };
  for (const Case& c : cases) {
    std::string b = c.bytes;
    std::size_t n = b.size();
    ScreenCell at{};
    bool found = CutCursorReport(reinterpret_cast<std::uint8_t*>(b.data()), n, at);
    EXPECT_EQ(found, c.found) << c.bytes;
    EXPECT_EQ(b.substr(0, n), c.left) << c.bytes;
    EXPECT_EQ(at.row, c.row) << c.bytes;
    EXPECT_EQ(at.column, c.column) << c.bytes;
  }
}

}  // namespace
}  // namespace tabrix::host
