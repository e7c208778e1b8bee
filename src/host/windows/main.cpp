// The program's entry on Windows: hands the Windows host to the main flow.
// /?, --help and --version are answered here, before the host is made,
// and end the program; every other argument is ignored, and the program
// reads no configuration.

#include <windows.h>

#include <string_view>

#include "host/windows/windows_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

// Straight to the standard output's handle, a console's too: ASCII with
// CR LF, as a text file on Windows.
void WriteLine(HANDLE out, std::string_view line) {
  for (std::string_view text : {line, std::string_view("\r\n")}) {
    while (!text.empty()) {
      DWORD written = 0;
      if (WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0 ||
          written == 0) {
        return;
      }
      text.remove_prefix(written);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineAction;
  using tabrix::table::CommandLineHost;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  switch (tabrix::table::ReadCommandLine(CommandLineHost::windows, argc, argv)) {
    case CommandLineAction::usage:
      for (std::string_view line : tabrix::table::Usage(CommandLineHost::windows)) {
        WriteLine(out, line);
      }
      return 0;
    case CommandLineAction::version:
      WriteLine(out, tabrix::table::VersionLine());
      return 0;
    case CommandLineAction::dialogue:
      break;
  }
  static tabrix::host::windows::WindowsHost host;
  tabrix::table::RunMainFlow(host);
}
