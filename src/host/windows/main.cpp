// The program's entry on Windows: hands the Windows host to the main flow.
// /?, --help and --version are answered here, before the host is made,
// and end the program; every other argument is ignored, and the program
// reads no configuration.

#include <cstdint>
#include <string_view>

#include "host/windows/windows_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

using tabrix::host::windows::WindowsHost;

// The line straight to the standard output's handle, a console's too:
// ASCII with CR LF, as a text file on Windows; false when it did not take
// it all.
bool WriteLine(std::string_view line) {
  return WindowsHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>(line.data()),
                                               line.size()) &&
         WindowsHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>("\r\n"), 2);
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineHost;
  int status = tabrix::table::AnswerCommandLine(CommandLineHost::windows, argc, argv, WriteLine);
  if (status >= 0) return status;
  static WindowsHost host;
  tabrix::table::RunMainFlow(host);
}
