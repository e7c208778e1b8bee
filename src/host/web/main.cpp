// The program's entry in a web page: hands the web host to the main flow.

#include <cstdint>

#include "arith/row_value.hpp"
#include "host/web/web_host.hpp"
#include "table/main_flow.hpp"

namespace {

// The browser runs the program's code first as it compiled it in haste, and
// compiles a function again, optimised, only once it has run it a while,
// on a thread of its own; the new code serves from its next call on. Left
// to the table, most of a first table's rows ran on the hasty code. So
// rows of a table are computed before the first question, 2,000 of them
// (about 2 ms), and the browser has the row's arithmetic optimised by the
// time the steps are typed: the largest first table 9 to 14 ms sooner
// (docs/benchmarks.md).
constexpr std::int16_t kWarmRows = 2000;

}  // namespace

int main() {
  static tabrix::host::web::WebHost host;
  tabrix::arith::WarmUpRows(kWarmRows);
  tabrix::table::RunMainFlow(host);
}
