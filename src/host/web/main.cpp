// The program's entry in a web page: hands the web host to the main flow.

#include "host/web/web_host.hpp"
#include "table/main_flow.hpp"

int main() {
  static tabrix::host::web::WebHost host;
  tabrix::table::RunMainFlow(host);
}
