// The program's entry: hands the POSIX host to the main flow. --help and
// --version are answered here, before the host is made, and end the
// program; every other argument is ignored, and the program reads no
// configuration.

#include <cstdint>
#include <span>
#include <string_view>

#include "host/posix/posix_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

using tabrix::host::posix::PosixHost;

// Writes the line and a line end; false when the output did not take them
// all (closed, full, gone).
bool WriteLine(std::string_view line) {
  return PosixHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>(line.data()),
                                             line.size()) &&
         PosixHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>("\n"), 1);
}

// 0 once every line went out; 1 when the output refused them, so that a
// script sees the text is missing.
int WriteLines(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    if (!WriteLine(line)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineAction;
  using tabrix::table::CommandLineHost;
  switch (tabrix::table::ReadCommandLine(CommandLineHost::posix, argc, argv)) {
    case CommandLineAction::usage:
      return WriteLines(tabrix::table::Usage(CommandLineHost::posix));
    case CommandLineAction::version: {
      std::string_view version = tabrix::table::VersionLine();
      return WriteLines({&version, 1});
    }
    case CommandLineAction::dialogue:
      break;
  }
  static PosixHost host;
  tabrix::table::RunMainFlow(host);
}
