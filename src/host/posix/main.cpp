// The program's entry: hands the POSIX host to the main flow. The command
// line (table/command_line.hpp) may answer the two questions, or ask for
// the usage or the version, which are written through the host and end
// the program; every other argument is ignored, and the program reads no
// configuration.

#include <string_view>

#include "host/posix/posix_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

// What the usage says of this host.
constexpr std::string_view kQuestions[] = {
    "It asks two questions, in Spanish, on the terminal (/dev/tty, even when",
    "standard input is redirected): the name of the table file, then the",
    "number of steps. An empty name writes the table to standard output.",
    "Without a controlling terminal (setsid -w tabrix) the answers come from",
    "standard input, one per line, and the dialogue goes to standard error.",
};

constexpr tabrix::table::CommandLineHost kCommandLine = {
    .program = "tabrix",
    .helpWord = {},
    .questions = kQuestions,
    .interruptKeys = "Ctrl-C",
    .manual = "man tabrix",
    .lineEnd = "\n",
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tabrix::table;
  const CommandLine line = ReadCommandLine(kCommandLine, argc, argv);
  // Made here, a function's static, so that it is made after the command
  // line is read, and before anything is written.
  static tabrix::host::posix::PosixHost host;
  return RunCommandLine(host, kCommandLine, line);
}
