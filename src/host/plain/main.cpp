// The program's entry on the ISO C host: --help and --version answered
// before the host is made, otherwise the main flow on the host.

#include <cstdio>
#include <string_view>

#include "host/plain/plain_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

// The line and a line end to the standard output, taken whole or not.
bool WriteLine(std::string_view line) {
  return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() &&
         std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineHost;
  int status = tabrix::table::AnswerCommandLine(CommandLineHost::posix, argc, argv, WriteLine);
  if (status >= 0) return status;
  static tabrix::host::plain::PlainHost host;
  tabrix::table::RunMainFlow(host);
}
