// The command line: which words act, the answers and the faults of
// --name and --steps, the usage every host shows, and what
// AnswerCommandLine writes where.

#include "table/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_host.hpp"

namespace tabrix::table {
namespace {

using testing::FakeHost;

constexpr std::string_view kPlainQuestions[] = {
    "It asks two questions on the terminal.",
    "Without one, the answers come from standard input.",
};
// A host as the POSIX one is, and one with a help word of its own.
constexpr CommandLineHost kPlain = {"tabrix", {}, kPlainQuestions, "Ctrl-C", "man tabrix", "\n"};
constexpr std::string_view kWindowsQuestions[] = {"It asks two questions in the console window."};
constexpr CommandLineHost kWindows = {"tabrix.exe",           "/?",         kWindowsQuestions,
                                      "Ctrl-C or Ctrl-Break", "tabrix.txt", "\r\n"};

CommandLine Read(const CommandLineHost& host, std::vector<const char*> words) {
  words.insert(words.begin(), "tabrix");
  return ReadCommandLine(host, static_cast<int>(words.size()), words.data());
}

std::string Describe(const std::vector<const char*>& words) {
  std::string text;
  for (const char* w : words) text.append(" [").append(w).append("]");
  return text;
}

TEST(ReadCommandLine, OnlyTheExactWordsActTheFirstOfThemDecides) {
  using A = CommandLineAction;
  struct Case {
    const CommandLineHost& host;
    std::vector<const char*> words;  // after the program's name
    A action;
  } cases[] = {
      {kPlain, {}, A::dialogue},
      {kPlain, {"--help"}, A::usage},
      {kPlain, {"--version"}, A::version},
      {kPlain, {"TABLA.INC", "--version"}, A::version},
      {kPlain, {"--version", "--help"}, A::version},
      {kPlain, {"-h"}, A::dialogue},
      {kPlain, {"--help=x"}, A::dialogue},
      {kPlain, {"--HELP"}, A::dialogue},
      {kPlain, {"-V"}, A::dialogue},
      {kPlain, {""}, A::dialogue},
      {kPlain, {"/?"}, A::dialogue},
      {kWindows, {"/?"}, A::usage},
      {kWindows, {"--help"}, A::usage},
      {kWindows, {"--version"}, A::version},
      {kWindows, {"/h"}, A::dialogue},
      {kWindows, {"-?"}, A::dialogue},
      // Beside the answers, and after a wrong use of them, help still decides;
      // as a value it is only the value.
      {kPlain, {"--name", "T.INC", "--steps", "5", "--help"}, A::usage},
      {kPlain, {"--name", "--steps", "--version"}, A::version},
      {kPlain, {"--name", "--help", "--steps", "5"}, A::answers},
      {kWindows, {"--name=/?", "--steps=5"}, A::answers},
      // Words like the options are not them.
      {kPlain, {"--names", "T.INC", "--step", "5"}, A::dialogue},
      {kPlain, {"-name", "T.INC", "-steps", "5"}, A::dialogue},
      {kPlain, {"--NAME", "T.INC", "--STEPS", "5"}, A::dialogue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.host, c.words).action, c.action) << c.host.program << Describe(c.words);
  }
}

TEST(ReadCommandLine, TheAnswersAndTheirFaults) {
  using F = UsageFault;
  struct Case {
    std::vector<const char*> words;
    const char* nombre;  // null: not the answers
    const char* pasos;
    F fault;
    const char* option;
  } cases[] = {
      {{"--name", "T.INC", "--steps", "5"}, "T.INC", "5", F::none, ""},
      {{"--steps=5", "--name=T.INC"}, "T.INC", "5", F::none, ""},
      {{"--name=", "--steps", ""}, "", "", F::none, ""},
      // The value is the next word whatever it is, and everything after '='.
      {{"--name", "--steps", "--steps", "7"}, "--steps", "7", F::none, ""},
      {{"--name==x=", "--steps= 7 pasos"}, "=x=", " 7 pasos", F::none, ""},
      {{"x", "--name", "A B", "-q", "--steps", "$1F", "y"}, "A B", "$1F", F::none, ""},
      {{"--name", "\xC3\xB1.INC", "--steps", "5"}, "\xC3\xB1.INC", "5", F::none, ""},
      // One alone.
      {{"--name", "T.INC"}, nullptr, nullptr, F::missing, "--steps"},
      {{"--steps=5"}, nullptr, nullptr, F::missing, "--name"},
      // Twice, in either form.
      {{"--name", "A", "--name=B", "--steps", "5"}, nullptr, nullptr, F::repeated, "--name"},
      {{"--name", "A", "--steps", "5", "--steps", "5"}, nullptr, nullptr, F::repeated, "--steps"},
      // The last word, with nothing after it.
      {{"--steps", "5", "--name"}, nullptr, nullptr, F::noValue, "--name"},
      {{"--name", "A", "--steps"}, nullptr, nullptr, F::noValue, "--steps"},
      // Not one line of text.
      {{"--name", "A\nB", "--steps", "5"}, nullptr, nullptr, F::controlCharacter, "--name"},
      {{"--name", "A", "--steps", "5\r"}, nullptr, nullptr, F::controlCharacter, "--steps"},
      {{"--name", "\x1B", "--steps", "5"}, nullptr, nullptr, F::controlCharacter, "--name"},
      {{"--name", "A\x7F", "--steps", "5"}, nullptr, nullptr, F::controlCharacter, "--name"},
      {{"--name", "A\tB", "--steps", "5"}, nullptr, nullptr, F::controlCharacter, "--name"},
      // The first fault in the order of the list, --name's before --steps'.
      {{"--name", "A", "--name", "B"}, nullptr, nullptr, F::missing, "--steps"},
      {{"--steps", "\x03", "--steps", "5", "--name", "A", "--name", "B"},
       nullptr,
       nullptr,
       F::repeated,
       "--name"},
      {{"--steps", "\x03", "--name"}, nullptr, nullptr, F::noValue, "--name"},
  };
  for (const Case& c : cases) {
    CommandLine line = Read(kPlain, c.words);
    if (c.nombre != nullptr) {
      ASSERT_EQ(line.action, CommandLineAction::answers) << Describe(c.words);
      EXPECT_EQ(line.nombre, c.nombre) << Describe(c.words);
      EXPECT_EQ(line.pasos, c.pasos) << Describe(c.words);
    } else {
      ASSERT_EQ(line.action, CommandLineAction::usageError) << Describe(c.words);
      EXPECT_EQ(line.fault, c.fault) << Describe(c.words);
      EXPECT_EQ(line.option, c.option) << Describe(c.words);
    }
  }
}

std::vector<std::string> SplitLines(std::string_view text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t end = text.find(lineEnd);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "no line end after: " << text;
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + lineEnd.size());
  }
  return lines;
}

// Plain ASCII in at most 78 columns, as a console window shows it whatever
// its code page, each line with the host's line end; the host's own words
// where they belong, the rest the same for every host.
TEST(UsageText, OneTextEachHostGivingItsOwnWords) {
  struct Case {
    const CommandLineHost& host;
    std::vector<std::string> lines;  // each a line of the text, in this order
  } cases[] = {
      {kPlain,
       {"Usage: tabrix [--name FILE --steps N]", "       tabrix --help | --version",
        std::string(kPlainQuestions[0]), std::string(kPlainQuestions[1]),
        "    tabrix --name TABLA.INC --steps 256",
        "Exit status: 0 when the table is written; 255 after Ctrl-C;",
        "  --name FILE   answer the first question: the name of the table file",
        "  --steps N     answer the second question: the number of steps",
        "  --help        show this text and end", "  --version     show the version and end",
        "The manual: man tabrix"}},
      {kWindows,
       {"Usage: tabrix.exe [--name FILE --steps N]", "       tabrix.exe /? | --help | --version",
        std::string(kWindowsQuestions[0]), "    tabrix.exe --name TABLA.INC --steps 256",
        "Exit status: 0 when the table is written; 255 after Ctrl-C or Ctrl-Break;",
        "  --name FILE   answer the first question: the name of the table file",
        "  /?, --help    show this text and end", "The manual: tabrix.txt"}},
  };
  for (const Case& c : cases) {
    std::string text(UsageText(c.host));
    std::vector<std::string> lines = SplitLines(text, c.host.lineEnd);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.lines.front());
    EXPECT_EQ(lines.back(), c.lines.back());
    auto at = lines.begin();
    for (const std::string& expected : c.lines) {
      at = std::find(at, lines.end(), expected);
      EXPECT_NE(at, lines.end()) << c.host.program << ": not in order: " << expected << "\n"
                                 << text;
    }
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 78u) << line;
      for (char ch : line) {
        EXPECT_TRUE(ch >= ' ' && ch <= '~') << "not printable ASCII in: " << line;
      }
    }
  }
}

struct Answered {
  int status = 0;
  FakeHost host;
};

void Answer(Answered& run, const CommandLineHost& facts, std::vector<const char*> words) {
  run.status = AnswerCommandLine(run.host, facts, Read(facts, std::move(words)));
}

TEST(AnswerCommandLine, EachTextToItsStreamWithItsStatus) {
  struct Case {
    const char* label;
    std::vector<const char*> words;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {"dialogue", {}, -1, "", ""},
      {"answers", {"--name", "T.INC", "--steps", "5"}, -1, "", ""},
      {"usage", {"--help"}, 0, std::string(UsageText(kWindows)), ""},
      {"version", {"--version"}, 0, "tabrix ", ""},
      {"missing",
       {"--name", "T.INC"},
       64,
       "",
       "tabrix.exe: --steps is missing: --name and --steps are given together\r\n"
       "Usage: tabrix.exe --name FILE --steps N (tabrix.exe --help tells more)\r\n"},
      {"repeated",
       {"--steps", "1", "--steps", "2"},
       64,
       "",
       "tabrix.exe: --name is missing: --name and --steps are given together\r\n"
       "Usage: tabrix.exe --name FILE --steps N (tabrix.exe --help tells more)\r\n"},
      {"no_value", {"--name", "A", "--steps"}, 64, "", "tabrix.exe: --steps has no value\r\n"},
      {"control_character",
       {"--name", "A\nB", "--steps", "5"},
       64,
       "",
       "tabrix.exe: the value of --name holds a control character\r\n"},
  };
  for (const Case& c : cases) {
    Answered run;
    Answer(run, kWindows, c.words);
    EXPECT_EQ(run.status, c.status) << c.label;
    if (c.words == std::vector<const char*>{"--version"}) {
      // The project's version, one line.
      std::string line = run.host.StandardText();
      EXPECT_EQ(line.rfind(c.output, 0), 0u) << line;
      EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
    } else {
      EXPECT_EQ(run.host.StandardText(), c.output) << c.label;
    }
    EXPECT_EQ(run.host.ErrorText().substr(0, c.errors.size()), c.errors) << c.label;
    EXPECT_EQ(run.host.ErrorText().empty(), c.errors.empty()) << c.label;
    EXPECT_TRUE(run.host.files.empty()) << c.label;
    // The events are the host's only while a text is written.
    int writes = c.status < 0 ? 0 : 1;
    EXPECT_EQ(run.host.takeOvers, writes) << c.label;
    EXPECT_EQ(run.host.giveBacks, writes) << c.label;
  }
}

// The standard output takes part of the text, or fails: the status says
// that the text is missing; the interrupt key cutting the write short is
// the interrupt's status; a usage error keeps its own whatever its
// message met.
TEST(AnswerCommandLine, AnOutputThatRefusesTheText) {
  struct Case {
    const char* label;
    const char* word;
    FakeHost::Fault fault;
    int status;
  } cases[] = {
      {"usage_short", "--help", {0, 0, 35}, 1},
      {"usage_closed_pipe", "--help", {0, 160, 0}, 1},
      {"version_bad_handle", "--version", {0, 6, 0}, 1},
      {"usage_interrupted", "--help", {0, host::kInterruptedCall, 10}, 255},
      {"usage_error_refused", "--steps=5", {0, 160, 0}, 64},
  };
  for (const Case& c : cases) {
    Answered run;
    run.host.faults = {c.fault};
    Answer(run, kPlain, {c.word});
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.host.giveBacks, 1) << c.label;
  }
}

}  // namespace
}  // namespace tabrix::table
