// The console driver through a fake terminal: start-up, batches of output,
// the line editor over decoded keys, the break key and the end of input.

#include "runtime/console.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

struct ConsoleTest : ::testing::Test, RuntimeFixture {
  FakeTerminal term;

  // Starts the console on the fake terminal, whose cursor stands in the
  // top left corner unless a test says otherwise.
  void Start(std::vector<Step> script, host::TerminalKind kind = host::TerminalKind::screen) {
    term.kind = kind;
    if (term.cursorAnswers.empty() && !term.cursor) term.cursor = host::ScreenCell{0, 0};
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

  std::vector<std::string> Writes() const { return term.writes; }
};

TEST_F(ConsoleTest, StartUpBindsBothChannelsAndTakesTheCursorAsItStands) {
  term.cursor = host::ScreenCell{10, 4};
  Start({});
  EXPECT_TRUE(term.writes.empty());  // nothing is written
  EXPECT_EQ(term.cursorAsks, 1);
  EXPECT_EQ(rt.console.screen.column, 10);
  EXPECT_EQ(rt.console.screen.row, 4);
  EXPECT_EQ(rt.console.screen.width, 80);
  EXPECT_FALSE(rt.interrupt.Raised());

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
  term.cursorAnswers = {std::nullopt};
  Start({Bytes("\x1b[3;30Rok\r")});
  EXPECT_EQ(rt.console.screen.width, 80);
  EXPECT_EQ(rt.console.screen.height, 25);
  EXPECT_EQ(rt.console.screen.column, 0);
  EXPECT_EQ(rt.console.screen.row, 24);
  // The late answer is a key without a character: not typed, not taken.
  EXPECT_EQ(ReadName(), "ok");
  EXPECT_EQ(rt.console.screen.column, 0);
}

TEST_F(ConsoleTest, EachBatchOfOutputIsOneWrite) {
  Start({});
  Say("\xa8Nombre? --> ", false);
  Say(std::string(200, '-'));  // 128 when the buffer fills, then the rest
  EXPECT_EQ(Writes(),
            (std::vector<std::string>{
                "\u00BFNombre? --> ", std::string(67, '-') + "\r\n" + std::string(61, '-'),
                std::string(19, '-') + "\r\n" + std::string(53, '-') + "\r\n"}));
}

TEST_F(ConsoleTest, TheEchoOfKeysTakenTogetherGoesOutBeforeTheNextWait) {
  Start({Bytes("hel"), Bytes("lo\r")});
  EXPECT_EQ(ReadName(), "hello");
  EXPECT_EQ(Writes(), (std::vector<std::string>{"hel", "lo\r\n"}));
}

TEST_F(ConsoleTest, EscapeSequencesAreIgnoredAndALoneEscErases) {
  Start({Bytes("ab\x1b[A\x1bOP\x1bx"), Bytes("\x1b"), Pause(), Bytes("c\177d\r")});
  EXPECT_EQ(ReadName(), "d");
  EXPECT_EQ(term.timeouts.back(), -1);
  EXPECT_EQ(term.timeouts.at(term.timeouts.size() - 2), kEscWaitMs);
  EXPECT_EQ(term.Sent(), "ab\b \b\b \bc\b \bd\r\n");
}

TEST_F(ConsoleTest, TypedCharactersArriveAsCodePage437) {
  Start({Bytes("a\xc3\xb1o\xe2\x82\xac.inc\r")});
  EXPECT_EQ(ReadName(), "a\xa4o.inc");  // the euro sign has no code: ignored
  EXPECT_EQ(term.Sent(), "a\u00F1o.inc\r\n");
}

TEST_F(ConsoleTest, LinesAreRecalledAcrossReads) {
  Start({Bytes("TABLA.INC\r"), Bytes("\x06\r")});
  EXPECT_EQ(ReadName(), "TABLA.INC");
  EXPECT_EQ(ReadName(), "TABLA.INC");
}

TEST_F(ConsoleTest, TheBreakKeyWhileTypingShowsCaretCAndEndsWith255) {
  Start({Bytes("abc"), Interrupt(), Bytes("zz\r")});
  Str255 s;
  EXPECT_EQ(EndStatus([&] { ReadText(rt, rt.consoleIn, s, 255); }), 255);
  EXPECT_EQ(term.Sent(), "abc^C\r\n");
  EXPECT_EQ(term.discards, 1);
  EXPECT_EQ(term.closes, 1);  // the terminal was given back
  EXPECT_FALSE(rt.interrupt.Raised());
  EXPECT_EQ(rt.consoleOut.mode, ModeClosed);
  EXPECT_TRUE(host.directOutput.empty());  // no error line
}

TEST_F(ConsoleTest, ABreakDuringOutputIsActedOnAfterTheBatch) {
  Start({});
  rt.interrupt.Raise();  // as the host's interrupt source would
  EXPECT_EQ(EndStatus([&] { Say("Finished"); }), 255);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"Finished\r\n", "^C\r\n"}));
}

TEST_F(ConsoleTest, ABreakStillPendingAtTheEndEndsWith255) {
  Start({});
  rt.interrupt.Raise();
  EXPECT_EQ(EndStatus([&] { Terminate(rt, 0); }), 255);
  EXPECT_EQ(Writes(), std::vector<std::string>{"^C\r\n"});
  EXPECT_EQ(term.closes, 1);
}

TEST_F(ConsoleTest, ABreakPendingWhenAnErrorIsRaisedEndsWith255AndNoErrorLine) {
  Start({});
  rt.interrupt.Raise();
  EXPECT_EQ(EndStatus([&] { RaiseRuntimeError(rt, 101, Site(0x0230)); }), 255);
  EXPECT_EQ(Writes(), std::vector<std::string>{"^C\r\n"});
  EXPECT_TRUE(host.directOutput.empty());
  EXPECT_EQ(rt.errorLocation, kNoLocation);
}

TEST_F(ConsoleTest, ANewSizeIsTakenAndTheCursorAskedForAgain) {
  term.cursorAnswers = {host::ScreenCell{70, 0}, host::ScreenCell{39, 1}};
  Start({Resize(40, 10), Bytes("xy\r")});
  EXPECT_EQ(rt.console.screen.column, 70);
  EXPECT_EQ(ReadName(), "xy");
  EXPECT_EQ(rt.console.screen.width, 40);
  // Asked again before the next wait; the answer put the cursor in the
  // last column, so x wraps at once.
  EXPECT_EQ(term.cursorAsks, 2);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"x\r\ny\r\n"}));
}

TEST_F(ConsoleTest, AfterAResumeTheCursorIsAskedForBeforeTheNextWait) {
  term.cursorAnswers = {host::ScreenCell{0, 0}, host::ScreenCell{29, 8}, std::nullopt};
  Start({Resume(), Bytes("a"), Resume(), Bytes("b\r")});
  EXPECT_EQ(ReadName(), "ab");
  EXPECT_EQ(term.cursorAsks, 3);
  // Placed by the second answer; the third had none, and the model kept
  // its own place.
  EXPECT_EQ(rt.console.screen.column, 0);
  EXPECT_EQ(rt.console.screen.row, 9);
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

// The standard error stands in for the screen: the standard output is
// left to the table and the error line.
TEST_F(ConsoleTest, AHostWithoutATerminalUsesTheStandardInputAndError) {
  host.input = "x.inc\r\n7\r\n";
  StartConsole(rt);
  Say("\xa8Pasos?", false);
  EXPECT_EQ(ReadName(), "x.inc");
  EXPECT_EQ(ReadInteger(rt, rt.consoleIn), 7);
  EXPECT_EQ(host.ErrorText(), "\u00BFPasos?x.inc\r\n7\r\n");
  EXPECT_EQ(host.StandardText(), "");
}

TEST_F(ConsoleTest, StopConsoleGivesTheTerminalBackOnce) {
  Start({});
  StopConsole(rt);
  StopConsole(rt);
  EXPECT_EQ(term.closes, 1);
}

}  // namespace
}  // namespace tabrix::runtime
