// The program's entry on the ISO C host: the command line read and
// answered as on every host with one, then the main flow on the host.

#include <string_view>

#include "host/plain/plain_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

// What the usage says of this host: no terminal, only the streams.
constexpr std::string_view kQuestions[] = {
    "It asks two questions, in Spanish, on the standard error, and reads the",
    "answers from standard input, one per line: the name of the table file,",
    "then the number of steps. An empty name writes the table to standard",
    "output.",
};

constexpr tabrix::table::CommandLineHost kCommandLine = {
    .program = "tabrix",
    .helpWord = {},
    .questions = kQuestions,
    .interruptKeys = {},
    .manual = "man tabrix",
    .lineEnd = "\n",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix::table;
  const CommandLine line = ReadCommandLine(kCommandLine, argc, argv);
  static tabrix::host::plain::PlainHost host;
  return RunCommandLine(host, kCommandLine, line);
}
