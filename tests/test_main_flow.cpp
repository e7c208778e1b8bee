// The main flow on a host that lacks the optional capabilities: no unit
// and no division fault, as in WebAssembly. The program divides integers
// only by constants; the one division by a count that can be zero (the
// angle of a table of one row) is the arithmetic's, which reports it as
// its own error 200 at its own site, so nothing needs the fault.

#include "table/main_flow.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_host.hpp"

namespace tabrix::table {
namespace {

using testing::FakeHost;
using testing::FakeTerminal;
using testing::ProcessEnded;

struct Outcome {
  int status = -1;
  std::string direct;
  std::size_t tableBytes = 0;
};

Outcome RunWithCount(const std::string& count, const host::Capabilities& has) {
  FakeHost host;
  FakeTerminal term;
  host.terminal = &term;
  host.capabilities = has;
  host.environment = {"87=Y"};  // asks for the unit; a host without it has none
  term.script.push_back(FakeTerminal::Bytes("T.INC\r" + count + "\r"));
  Outcome r;
  try {
    RunMainFlow(host);
  } catch (const ProcessEnded& e) {
    r.status = e.status;
  }
  r.direct = host.DirectText();
  if (FakeHost::File* f = host.FileNamed("T.INC")) r.tableBytes = f->bytes.size();
  return r;
}

TEST(MainFlow, AHostWithoutUnitOrDivisionFaultGivesEveryTable) {
  const host::Capabilities none{false};
  struct Case {
    const char* count;
    int status;
    const char* line;
    std::size_t tableBytes;
  } cases[] = {
      {"0", 0, "", 271},
      {"2", 0, "", 353},
      {"5", 0, "", 437},
      {"-32768", 0, "", 276},
      // 0 / 0 for the angle of the only row: the software arithmetic's
      // error at its site in module 0, after the header's 128 bytes.
      {"1", 200, "Runtime error 200 at 0000:0A47.\r\n", 128},
  };
  for (const Case& c : cases) {
    Outcome r = RunWithCount(c.count, none);
    EXPECT_EQ(r.status, c.status) << c.count;
    EXPECT_EQ(r.direct, c.line) << c.count;
    EXPECT_EQ(r.tableBytes, c.tableBytes) << c.count;
  }
}

}  // namespace
}  // namespace tabrix::table
