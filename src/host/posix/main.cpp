// The program's entry: hands the POSIX host to the main flow. Arguments are
// ignored; the program reads no configuration.

#include "host/posix/posix_host.hpp"
#include "table/main_flow.hpp"

int main() {
  static tabrix::host::posix::PosixHost host;
  tabrix::table::RunMainFlow(host);
}
