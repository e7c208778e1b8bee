// The console driver through a fake terminal: start-up, batches of output,
// the line editor over decoded keys, the break key and the end of input;
// and the POSIX terminal under it, on a real pseudo-terminal.

#include "runtime/console.hpp"

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/terminal.hpp"
#include "runtime/text_read.hpp"
#include "runtime_fixture.hpp"

namespace tabrix::runtime {
namespace {

using testing::EndStatus;
using testing::FakeTerminal;
using testing::ProcessEnded;
using testing::RuntimeFixture;
using Step = FakeTerminal::Step;
const auto Bytes = &FakeTerminal::Bytes;
const auto Pause = &FakeTerminal::Pause;
const auto Interrupt = &FakeTerminal::Interrupt;
const auto Resize = &FakeTerminal::Resize;
const auto Resume = &FakeTerminal::Resume;

const std::string kQuery = "\x1b[6n";

struct ConsoleTest : ::testing::Test, RuntimeFixture {
  FakeTerminal term;

  // Starts the console on the fake terminal; the script begins with what
  // the wait for the cursor report meets.
  void Start(std::vector<Step> script, host::TerminalKind kind = host::TerminalKind::screen) {
    term.kind = kind;
    term.script.assign(script.begin(), script.end());
    host.terminal = &term;
    StartConsole(rt);
  }

  std::string ReadName() {
    Str255 s;
    ReadText(rt, rt.consoleIn, s, 255);
    ReadLineEnd(rt, rt.consoleIn);
    EXPECT_EQ(rt.ioStatus, 0);
    return std::string(s.view());
  }

  void Say(const std::string& text, bool lineEnd = true) {
    WriteText(rt, rt.consoleOut, Text(text), 0);
    if (lineEnd) {
      WriteLineEnd(rt, rt.consoleOut);
    } else {
      FlushText(rt, rt.consoleOut);
    }
    EXPECT_EQ(rt.ioStatus, 0);
  }

  // The writes after the start-up's question.
  std::vector<std::string> Writes() const {
    return {term.writes.begin() + (term.kind == host::TerminalKind::screen ? 1 : 0),
            term.writes.end()};
  }
};

TEST_F(ConsoleTest, StartUpBindsBothChannelsAndTakesTheCursorAsItStands) {
  Start({Bytes("\x1b[5;11R")});
  EXPECT_EQ(term.writes, std::vector<std::string>{kQuery});  // nothing else is written
  EXPECT_EQ(term.timeouts.at(0), 100);
  EXPECT_EQ(rt.console.screen.column, 10);
  EXPECT_EQ(rt.console.screen.row, 4);
  EXPECT_EQ(rt.console.screen.width, 80);
  EXPECT_TRUE(term.interruptTaken);
  EXPECT_EQ(static_cast<int>(rt.console.breakPending), 0);

  const TextFile& in = rt.consoleIn;
  EXPECT_EQ(in.mode, ModeInput);
  EXPECT_EQ(in.name[0], '\0');
  EXPECT_EQ(in.pos, 0);
  EXPECT_EQ(in.end, 0);
  EXPECT_EQ(in.openOp, ConsoleDriverOpen);
  EXPECT_EQ(in.transferOp, ConsoleDriverReadLine);
  EXPECT_EQ(in.flushOp, ConsoleDriverClose);
  EXPECT_EQ(in.closeOp, ConsoleDriverClose);
  const TextFile& out = rt.consoleOut;
  EXPECT_EQ(out.mode, ModeOutput);
  EXPECT_EQ(out.transferOp, ConsoleDriverWrite);
  EXPECT_EQ(out.flushOp, ConsoleDriverWrite);
  EXPECT_EQ(out.closeOp, ConsoleDriverClose);
}

TEST_F(ConsoleTest, WithoutAnAnswerTheCursorIsInColumnZeroOfTheBottomRow) {
  term.size = {0, 0};  // and no size either
  Start({Pause(), Bytes("\x1b[3;30Rok\r")});
  EXPECT_EQ(rt.console.screen.width, 80);
  EXPECT_EQ(rt.console.screen.height, 25);
  EXPECT_EQ(rt.console.screen.column, 0);
  EXPECT_EQ(rt.console.screen.row, 24);
  // The late answer is a key without a character: not typed, not taken.
  EXPECT_EQ(ReadName(), "ok");
  EXPECT_EQ(rt.console.screen.column, 0);
}

TEST_F(ConsoleTest, KeysTypedAroundTheAnswerStayKeysInOrder) {
  Start({Bytes("ab\x1b[3;1Rc"), Bytes("d\r")});
  EXPECT_EQ(rt.console.screen.row, 2);
  EXPECT_EQ(ReadName(), "abcd");
}

TEST_F(ConsoleTest, EachBatchOfOutputIsOneWrite) {
  Start({Bytes("\x1b[1;1R")});
  Say("\xa8Nombre? --> ", false);
  Say(std::string(200, '-'));  // 128 when the buffer fills, then the rest
  EXPECT_EQ(Writes(),
            (std::vector<std::string>{
                "\u00BFNombre? --> ", std::string(67, '-') + "\r\n" + std::string(61, '-'),
                std::string(19, '-') + "\r\n" + std::string(53, '-') + "\r\n"}));
}

TEST_F(ConsoleTest, TheEchoOfKeysTakenTogetherGoesOutBeforeTheNextWait) {
  Start({Bytes("\x1b[1;1R"), Bytes("hel"), Bytes("lo\r")});
  EXPECT_EQ(ReadName(), "hello");
  EXPECT_EQ(Writes(), (std::vector<std::string>{"hel", "lo\r\n"}));
}

TEST_F(ConsoleTest, EscapeSequencesAreIgnoredAndALoneEscErases) {
  Start({Bytes("\x1b[1;1R"), Bytes("ab\x1b[A\x1bOP\x1bx"), Bytes("\x1b"), Pause(),
         Bytes("c\177d\r")});
  EXPECT_EQ(ReadName(), "d");
  EXPECT_EQ(term.timeouts.back(), -1);
  EXPECT_EQ(term.timeouts.at(term.timeouts.size() - 2), kEscWaitMs);
  EXPECT_EQ(term.Sent(), kQuery + "ab\b \b\b \bc\b \bd\r\n");
}

TEST_F(ConsoleTest, TypedCharactersArriveAsCodePage437) {
  Start({Bytes("\x1b[1;1R"), Bytes("a\xc3\xb1o\xe2\x82\xac.inc\r")});
  EXPECT_EQ(ReadName(), "a\xa4o.inc");  // the euro sign has no code: ignored
  EXPECT_EQ(term.Sent(), kQuery + "a\u00F1o.inc\r\n");
}

TEST_F(ConsoleTest, LinesAreRecalledAcrossReads) {
  Start({Bytes("\x1b[1;1R"), Bytes("TABLA.INC\r"), Bytes("\x06\r")});
  EXPECT_EQ(ReadName(), "TABLA.INC");
  EXPECT_EQ(ReadName(), "TABLA.INC");
}

TEST_F(ConsoleTest, TheBreakKeyWhileTypingShowsCaretCAndEndsWith255) {
  Start({Bytes("\x1b[1;1R"), Bytes("abc"), Interrupt(), Bytes("zz\r")});
  Str255 s;
  EXPECT_EQ(EndStatus([&] { ReadText(rt, rt.consoleIn, s, 255); }), 255);
  EXPECT_EQ(term.Sent(), kQuery + "abc^C\r\n");
  EXPECT_EQ(term.discards, 1);
  EXPECT_EQ(term.closes, 1);  // the terminal was given back
  EXPECT_EQ(static_cast<int>(rt.console.breakPending), 0);
  EXPECT_EQ(rt.consoleOut.mode, ModeClosed);
  EXPECT_TRUE(host.directOutput.empty());  // no error line
}

TEST_F(ConsoleTest, ABreakDuringOutputIsActedOnAfterTheBatch) {
  Start({Bytes("\x1b[1;1R")});
  term.handler.interruptKey(term.handler.context);  // as the signal handler would
  EXPECT_EQ(static_cast<int>(rt.console.breakPending), 1);
  EXPECT_EQ(EndStatus([&] { Say("Finished"); }), 255);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"Finished\r\n", "^C\r\n"}));
}

TEST_F(ConsoleTest, ABreakStillPendingAtTheEndEndsWith255) {
  Start({Bytes("\x1b[1;1R")});
  term.handler.interruptKey(term.handler.context);
  EXPECT_EQ(EndStatus([&] { Terminate(rt, 0); }), 255);
  EXPECT_EQ(Writes(), std::vector<std::string>{"^C\r\n"});
  EXPECT_EQ(term.closes, 1);
}

TEST_F(ConsoleTest, ABreakPendingWhenAnErrorIsRaisedEndsWith255AndNoErrorLine) {
  Start({Bytes("\x1b[1;1R")});
  term.handler.interruptKey(term.handler.context);
  EXPECT_EQ(EndStatus([&] { RaiseRuntimeError(rt, 101, Site(0x0230)); }), 255);
  EXPECT_EQ(Writes(), std::vector<std::string>{"^C\r\n"});
  EXPECT_TRUE(host.directOutput.empty());
  EXPECT_EQ(rt.errorLocation, kNoLocation);
}

TEST_F(ConsoleTest, ANewSizeIsTakenAndTheCursorAskedForAgain) {
  Start({Bytes("\x1b[1;71R"), Resize(40, 10), Bytes("\x1b[2;40R"), Bytes("xy\r")});
  EXPECT_EQ(rt.console.screen.column, 70);
  EXPECT_EQ(ReadName(), "xy");
  EXPECT_EQ(rt.console.screen.width, 40);
  // Asked again before the next wait; the answer put the cursor in the
  // last column, so x wraps at once.
  EXPECT_EQ(Writes(), (std::vector<std::string>{kQuery, "x\r\ny\r\n"}));
}

TEST_F(ConsoleTest, AnAnswerAfterOutputIsStaleAndIgnored) {
  Start({Bytes("\x1b[1;1R"), Resume(), Bytes("a"), Bytes("\x1b[9;30Rb\r")});
  EXPECT_EQ(ReadName(), "ab");
  EXPECT_EQ(rt.console.screen.column, 0);
  EXPECT_EQ(rt.console.screen.row, 1);
}

TEST_F(ConsoleTest, OnStreamsTheInputEndsOnceAndForAll) {
  Start({Bytes("name\n5")}, host::TerminalKind::streams);
  EXPECT_TRUE(term.timeouts.empty());  // no question on streams
  EXPECT_EQ(ReadName(), "name");
  EXPECT_EQ(ReadInteger(rt, rt.consoleIn), 5);  // the last line had no end
  ReadLineEnd(rt, rt.consoleIn);
  std::size_t waits = term.timeouts.size();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadName(), "");
    EXPECT_EQ(rt.consoleIn.pos, 0);
    EXPECT_EQ(rt.consoleIn.end, 0);
  }
  EXPECT_EQ(ReadInteger(rt, rt.consoleIn), 0);
  EXPECT_EQ(term.timeouts.size(), waits);  // never waited again
  EXPECT_EQ(term.Sent(), "name\r\n5\r\n");
}

TEST_F(ConsoleTest, AHostWithoutATerminalUsesTheStandardHandles) {
  host.input = "x.inc\r\n7\r\n";
  StartConsole(rt);
  Say("\xa8Pasos?", false);
  EXPECT_EQ(ReadName(), "x.inc");
  EXPECT_EQ(ReadInteger(rt, rt.consoleIn), 7);
  EXPECT_EQ(host.StandardText(), "\u00BFPasos?x.inc\r\n7\r\n");
}

TEST_F(ConsoleTest, StopConsoleGivesTheTerminalBackOnce) {
  Start({Bytes("\x1b[1;1R")});
  StopConsole(rt);
  StopConsole(rt);
  EXPECT_EQ(term.closes, 1);
  EXPECT_FALSE(term.interruptTaken);
}

}  // namespace
}  // namespace tabrix::runtime

// ---- The POSIX terminal itself ---------------------------------------------

namespace tabrix::host {
namespace {

namespace posix {

volatile sig_atomic_t interrupted = 0;
void OnInterrupt(void*) { interrupted = 1; }

// The checks, run in a child whose controlling terminal is a fresh pseudo-
// terminal with "ab" typed ahead; returns 0, or the number of the first
// check that failed. A wait that never ends is cut short by the alarm.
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

  std::uint8_t keys[16];
  KeyRead r = t.ReadKeys(keys, sizeof keys, 1000);
  if (r.count != 2 || keys[0] != 'a' || keys[1] != 'b') return 8;  // typed ahead, kept
  r = t.ReadKeys(keys, sizeof keys, 30);
  if (!r.timedOut) return 9;

  t.TakeInterruptKey({nullptr, OnInterrupt});
  raise(SIGINT);  // the process goes on: the key only reports and wakes
  r = t.ReadKeys(keys, sizeof keys, -1);
  if (interrupted != 1 || !r.interruptKey) return 10;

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
  // Typed ahead before the terminal is opened.
  ASSERT_EQ(::write(master, "ab", 2), 2);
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

}  // namespace
}  // namespace tabrix::host
