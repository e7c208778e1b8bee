// The answers of the command line read as typed ones: the main flow run
// with them, and run with the same two lines on the standard input of a
// host without a terminal, makes the same files, the same standard output
// and the same status, and its standard error holds what the other shows
// after the second answer's line, and nothing before.

#include "host/answers_terminal.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_host.hpp"
#include "table/main_flow.hpp"

namespace tabrix::table {
namespace {

using testing::FakeHost;
using testing::FakeTerminal;
using testing::ProcessEnded;

struct Outcome {
  int status = -1;
  std::map<std::string, std::string> files;
  std::string output;  // the standard output's handle
  std::string direct;  // the error line
  std::string errors;
};

template <class Run>
Outcome Outcome_(FakeHost& host, Run run) {
  Outcome o;
  try {
    run();
  } catch (const ProcessEnded& e) {
    o.status = e.status;
  }
  for (const FakeHost::File& f : host.files) o.files[f.name] = {f.bytes.begin(), f.bytes.end()};
  o.output = host.StandardText();
  o.direct = host.DirectText();
  o.errors = host.ErrorText();
  return o;
}

void Prepare(FakeHost& host) {
  host.createErrors["nodir/x.inc"] = 3;
  host.environment = {"87=Y"};
}

// What the standard error shows after the line of the second answer: the
// empty line and the closing lines, or nothing.
std::string AfterTheSecondAnswer(const std::string& dialogue) {
  std::size_t closing = dialogue.rfind("\r\n Finaliz");
  return closing == std::string::npos ? "" : dialogue.substr(closing);
}

TEST(AnswersTerminal, TheAnswersAreReadAsTypedLines) {
  struct Case {
    std::string nombre;
    std::string pasos;
  } cases[] = {
      {"T.INC", "5"},
      {"", "5"},                  // the table to the standard output
      {"nodir/x.inc", "5"},       // 3 as the file is created
      {"T.INC", "7abc"},          // 106
      {"T.INC", "1"},             // the arithmetic's error after the header's block
      {"T.INC", "65541"},         // the low 16 bits: 5
      {"T.INC", "-3"},            // no rows
      {"T.INC", " $1F pasos"},    // blanks, hexadecimal, the rest of the line ignored
      {"T.INC", ""},              // an empty line, then the end of the input
      {"T.INC", "   "},           // the same
      {"\xC3\xB1.INC", "2"},      // a letter outside ASCII, through code page 437
      {"\xE2\x82\xAC.INC", "2"},  // one that code page 437 lacks
      // The line holds 126 characters: the rest is never read, a name's as a
      // number's; the file takes the first 79 of the name.
      {std::string(100, 'A') + std::string(26, 'B') + "CCCC", "5"},
      {"T.INC", "5" + std::string(125, ' ') + "x"},
      {"T.INC", "5" + std::string(124, ' ') + "x"},
  };
  for (const Case& c : cases) {
    std::string label = "[" + c.nombre.substr(0, 20) + "] [" + c.pasos.substr(0, 20) + "]";
    FakeHost typed;
    Prepare(typed);
    typed.input = c.nombre + "\n" + c.pasos + "\n";
    Outcome expected = Outcome_(typed, [&] { RunMainFlow(typed); });
    ASSERT_NE(expected.status, -1) << label;

    FakeHost answered;
    Prepare(answered);
    answered.input = "OTHER.INC\n9\n";  // never read
    Outcome got = Outcome_(answered, [&] { RunMainFlow(answered, {c.nombre, c.pasos}); });

    EXPECT_EQ(got.status, expected.status) << label;
    EXPECT_EQ(got.files, expected.files) << label;
    EXPECT_EQ(got.output, expected.output) << label;
    EXPECT_EQ(got.direct, expected.direct) << label;
    EXPECT_EQ(got.errors, AfterTheSecondAnswer(expected.errors)) << label;
    EXPECT_EQ(answered.inputPos, 0u) << label;
  }
}

// The host's own terminal is never opened or written, and yet gives the
// answers' encoding: here one of the table kind, where ñ is the byte F1,
// as the locale's would be on POSIX. The file gets the name the same
// bytes typed on that terminal give it.
TEST(AnswersTerminal, TheHostsTerminalOnlyGivesTheEncoding) {
  std::map<std::uint32_t, std::string> latin1;
  for (std::uint32_t c = 0x20; c < 0x100; ++c) {
    if (c < 0x7F || c >= 0xA0) latin1[c] = std::string(1, static_cast<char>(c));
  }
  FakeTerminal typedTerminal;
  typedTerminal.table = latin1;
  typedTerminal.script.push_back(FakeTerminal::Bytes("\xF1.INC\r0\r"));
  FakeHost typed;
  typed.terminal = &typedTerminal;
  Outcome expected = Outcome_(typed, [&] { RunMainFlow(typed); });
  ASSERT_EQ(expected.status, 0);
  ASSERT_EQ(expected.files.count("\xC3\xB1.INC"), 1u);

  FakeTerminal own;
  own.table = latin1;
  FakeHost answered;
  answered.terminal = &own;
  Outcome got = Outcome_(answered, [&] { RunMainFlow(answered, {"\xF1.INC", "0"}); });
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.files, expected.files);
  EXPECT_EQ(own.opens, 0);
  EXPECT_TRUE(own.writes.empty());
  // The closing lines in that encoding: "Finalizó" with the byte F3.
  EXPECT_NE(got.errors.find("Finaliz\xF3 el programa"), std::string::npos)
      << ::testing::PrintToString(got.errors);
  EXPECT_NE(got.errors.find("        \xF1.INC\r\n"), std::string::npos) << got.errors;
}

// The dialogue is dropped in whatever pieces it comes, up to the line end
// of the last answer's echo; each answer is handed out whole, its Enter
// after it, before the next one, and then the input ends.
TEST(AnswersTerminal, WhatIsDroppedAndWhatIsShown) {
  FakeHost host;
  Outcome o = Outcome_(host, [&] {
    host::AnswersTerminal terminal;
    const std::string_view answers[] = {"T.INC", "5"};
    terminal.Bind(host, answers);
    std::uint8_t keys[128];
    terminal.Write(reinterpret_cast<const std::uint8_t*>("Elija\r\n"), 7);
    EXPECT_EQ(terminal.ReadKeys(keys, sizeof keys, -1).count, 5u);
    EXPECT_EQ(terminal.ReadKeys(keys, sizeof keys, -1).count, 1u);
    EXPECT_EQ(keys[0], '\r');
    terminal.Write(reinterpret_cast<const std::uint8_t*>("T.INC\r\nPasos? --> "), 18);
    EXPECT_EQ(terminal.ReadKeys(keys, 1, -1).count, 1u);  // a piece as small as asked
    EXPECT_EQ(terminal.ReadKeys(keys, sizeof keys, -1).count, 1u);
    // The last answer's echo ends at its line end, and what follows is shown.
    terminal.Write(reinterpret_cast<const std::uint8_t*>("5"), 1);
    terminal.Write(reinterpret_cast<const std::uint8_t*>("\r\n\r\n Fin"), 8);
    terminal.Write(reinterpret_cast<const std::uint8_t*>("al\r\n"), 4);
    host::KeyRead end = terminal.ReadKeys(keys, sizeof keys, -1);
    EXPECT_TRUE(end.ended);
    EXPECT_EQ(end.count, 0u);
    throw ProcessEnded{0};
  });
  EXPECT_EQ(o.errors, "\r\n Final\r\n");
}

// A host's own way of showing takes what follows the dialogue, or, when it
// says it did not, the host's Write on the standard error does.
std::string shownByTheHost;
bool takes = true;
bool Show(const std::uint8_t* data, std::size_t count) {
  if (takes) shownByTheHost.append(reinterpret_cast<const char*>(data), count);
  return takes;
}

TEST(AnswersTerminal, TheHostsOwnWayOfShowing) {
  for (bool taking : {true, false}) {
    takes = taking;
    shownByTheHost.clear();
    FakeHost host;
    Outcome o = Outcome_(host, [&] { RunMainFlow(host, {"T.INC", "5", Show}); });
    EXPECT_EQ(o.status, 0);
    std::string closing = taking ? shownByTheHost : o.errors;
    EXPECT_EQ(closing.rfind("\r\n Finaliz", 0), 0u) << closing;
    EXPECT_EQ(taking ? o.errors : shownByTheHost, "");
  }
}

}  // namespace
}  // namespace tabrix::table
