// The program's entry on Windows: hands the Windows host to the main flow.
// /?, --help and --version are answered here, before the host is made,
// and end the program; every other argument is ignored, and the program
// reads no configuration.

#include <cstdint>
#include <span>
#include <string_view>

#include "host/windows/windows_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

using tabrix::host::windows::WindowsHost;

// Straight to the standard output's handle, a console's too: ASCII with
// CR LF, as a text file on Windows. 0 once every line went out; 1 when the
// output refused them, so that a script sees the text is missing.
int WriteLines(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    if (!WindowsHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>(line.data()),
                                               line.size()) ||
        !WindowsHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>("\r\n"), 2)) {
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineAction;
  using tabrix::table::CommandLineHost;
  switch (tabrix::table::ReadCommandLine(CommandLineHost::windows, argc, argv)) {
    case CommandLineAction::usage:
      return WriteLines(tabrix::table::Usage(CommandLineHost::windows));
    case CommandLineAction::version: {
      std::string_view version = tabrix::table::VersionLine();
      return WriteLines({&version, 1});
    }
    case CommandLineAction::dialogue:
      break;
  }
  static WindowsHost host;
  tabrix::table::RunMainFlow(host);
}
