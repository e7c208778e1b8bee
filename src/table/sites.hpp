#pragma once
// The error sites of the main flow's statements: the ErrorLocation that
// each statement's check names (CheckIo after an input or output
// statement, CheckStack at the entry of a routine). Module 0 each, as
// users' notes hold them ("Runtime error 106 at 0000:00BC."), so a change
// here is a change a user sees; the fault tests (tests/fault_runs.hpp) and
// the end-to-end error lines pin them.
//
// A new statement gets a site of its own here, after the sites of the
// statements before it and below those after it, so that the sites still
// grow in the order the statements run. The two stores of a row's value
// run between the header and the row's line (arith/row_value.hpp, the
// row's sites): their sites lie between those of kHeaderEnd and kRow.

#include "runtime/fixed_numbers.hpp"

namespace tabrix::table::sites {

using runtime::ErrorLocation;
using runtime::Site;

constexpr ErrorLocation kStack = Site(0x0009);
constexpr ErrorLocation kAskName = Site(0x0043);
constexpr ErrorLocation kNamePrompt = Site(0x0058);
constexpr ErrorLocation kReadName = Site(0x0075);
constexpr ErrorLocation kAskSteps = Site(0x008A);
constexpr ErrorLocation kStepsPrompt = Site(0x009F);
constexpr ErrorLocation kReadSteps = Site(0x00BC);
constexpr ErrorLocation kRewrite = Site(0x00E1);
constexpr ErrorLocation kHeaderTitle = Site(0x0110);
constexpr ErrorLocation kHeaderCount = Site(0x0139);
constexpr ErrorLocation kHeaderScale = Site(0x014E);
constexpr ErrorLocation kHeaderExample = Site(0x0163);
constexpr ErrorLocation kHeaderValues = Site(0x0178);
constexpr ErrorLocation kHeaderEnd = Site(0x018D);
constexpr ErrorLocation kRow = Site(0x0230);
constexpr ErrorLocation kFooterTitle = Site(0x025A);
constexpr ErrorLocation kFooterRule = Site(0x026F);
constexpr ErrorLocation kClose = Site(0x027E);
constexpr ErrorLocation kEmptyLine = Site(0x0293);
constexpr ErrorLocation kFinished = Site(0x02A8);
constexpr ErrorLocation kNameShown = Site(0x02C5);

// HexByte's own stack check.
constexpr ErrorLocation kHexByteStack = Site(0x0012);

}  // namespace tabrix::table::sites
