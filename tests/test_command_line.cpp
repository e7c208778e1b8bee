// The command line: which words act, and the usage every host shows.

#include "table/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrix::table {
namespace {

// Both tests walk a list of cases, each tied to a host, because the accepted words and the usage
// text differ between the two. A word that isn't recognised is no error: it leaves the action at
// dialogue, as an empty command line does, and a later word can still act. So TABLA.INC before
// --version gives version, while --version before --help also gives version because the search
// ends at the first match. Matching is by case and whole word, and /? counts on windows only.
TEST(ReadCommandLine, OnlyTheExactWordsActTheFirstOfThemDecides) {
  using A = CommandLineAction;
  using H = CommandLineHost;
  struct Case {
    H host;
    std::vector<const char*> argv;  // after the program's name
    A action;
  } cases[] = {
      {H::posix, {}, A::dialogue},
      {H::posix, {"--help"}, A::usage},
      {H::posix, {"--version"}, A::version},
      {H::posix, {"TABLA.INC", "--version"}, A::version},
      {H::posix, {"--version", "--help"}, A::version},
      {H::posix, {"-h"}, A::dialogue},
      {H::posix, {"--help=x"}, A::dialogue},
      {H::posix, {"--HELP"}, A::dialogue},
      {H::posix, {"-V"}, A::dialogue},
      {H::posix, {""}, A::dialogue},
      {H::posix, {"/?"}, A::dialogue},
      {H::windows, {"/?"}, A::usage},
      {H::windows, {"--help"}, A::usage},
      {H::windows, {"--version"}, A::version},
      {H::windows, {"/h"}, A::dialogue},
      {H::windows, {"-?"}, A::dialogue},
  };
  for (const Case& c : cases) {
    // The program's name takes slot 0, so an empty case still passes a count of 1. No null pointer
    // follows the last word, unlike in main's argv, so the reader has to go by the count.
    std::vector<const char*> argv = {"tabrix"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    EXPECT_EQ(ReadCommandLine(c.host, static_cast<int>(argv.size()), argv.data()), c.action)
        << (c.host == H::windows ? "windows" : "posix") << ", " << c.argv.size() << " words"
        << (c.argv.empty() ? "" : std::string(", the first ") + c.argv[0]);
  }
}

// Plain ASCII in at most 78 columns, as a console window shows it whatever
// its code page; the first line the usage, the last where the manual is.
TEST(Usage, AsciiWithinSeventyEightColumnsFromUsageToTheManual) {
  struct Case {
    CommandLineHost host;
    const char* first;
    const char* last;
    std::vector<const char*> words;  // each somewhere in the text
  } cases[] = {
      {CommandLineHost::posix,
       "Usage: tabrix [--help | --version]",
       "The manual: man tabrix",
       {"--help", "--version", "Exit status: 0", "255", "standard output", "setsid -w"}},
      {CommandLineHost::windows,
       "Usage: tabrix.exe [/? | --help | --version]",
       "The manual: tabrix.txt, beside tabrix.exe",
       {"/?", "--help", "--version", "Exit status: 0", "255", "Ctrl-Break",
        "cmd /c \"tabrix.exe > TABLA.INC\""}},
  };
  for (const Case& c : cases) {
    std::span<const std::string_view> lines = Usage(c.host);
    // front and back are undefined on an empty span, so this has to end the test before they are
    // called.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
    std::string text;
    for (std::string_view line : lines) {
      EXPECT_LE(line.size(), 78u) << line;
      // The range runs from 0x20 to 0x7E, so a tab or a line break inside a line fails as well.
      for (char ch : line) {
        EXPECT_TRUE(ch >= ' ' && ch <= '~') << "not printable ASCII in: " << line;
      }
      // The line break keeps a searched phrase from matching across the end of one line and the
      // start of the next.
      text.append(line).append("\n");
    }
    for (const char* word : c.words) EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace tabrix::table
