// The program's entry: hands the POSIX host to the main flow. --help and
// --version are answered here, before the host is made, and end the
// program; every other argument is ignored, and the program reads no
// configuration.

#include <cstdint>
#include <string_view>

#include "host/posix/posix_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

using tabrix::host::posix::PosixHost;

// The line and a line end to the standard output; false when it did not
// take them all (closed, full, gone).
bool WriteLine(std::string_view line) {
  return PosixHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>(line.data()),
                                             line.size()) &&
         PosixHost::WriteAllToStandardOutput(reinterpret_cast<const std::uint8_t*>("\n"), 1);
}

}  // namespace

int main(int argc, char** argv) {
  using tabrix::table::CommandLineHost;
  int status = tabrix::table::AnswerCommandLine(CommandLineHost::posix, argc, argv, WriteLine);
  if (status >= 0) return status;
  static PosixHost host;
  tabrix::table::RunMainFlow(host);
}
