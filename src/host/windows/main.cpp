// The program's entry on Windows: hands the Windows host to the main flow.
// Arguments are ignored; the program reads no configuration.

#include "host/windows/windows_host.hpp"
#include "table/main_flow.hpp"

int main() {
  static tabrix::host::windows::WindowsHost host;
  tabrix::table::RunMainFlow(host);
}
