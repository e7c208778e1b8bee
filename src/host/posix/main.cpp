// The program's entry: hands the POSIX host to the main flow. --help and
// --version are answered here, before the host is made, and end the
// program; every other argument is ignored, and the program reads no
// configuration.

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/posix/posix_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

void WriteOut(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WriteLine(std::string_view line) {
  WriteOut(line);
  WriteOut("\n");
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineAction;
  using tabrix::table::CommandLineHost;
  switch (tabrix::table::ReadCommandLine(CommandLineHost::posix, argc, argv)) {
    case CommandLineAction::usage:
      for (std::string_view line : tabrix::table::Usage(CommandLineHost::posix)) WriteLine(line);
      return 0;
    case CommandLineAction::version:
      WriteLine(tabrix::table::VersionLine());
      return 0;
    case CommandLineAction::dialogue:
      break;
  }
  static tabrix::host::PosixHost host;
  tabrix::table::RunMainFlow(host);
}
