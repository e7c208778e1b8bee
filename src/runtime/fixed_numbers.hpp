#pragma once
// The system's fixed numbers, in one place: the places that error lines
// name, the storage sizes the stack checks reserve, the sizes of a text
// channel and the values of its modes.
//
// None of them is computed: they are the values this system has always
// shown and kept, and users' scripts and notes may hold them ("Runtime
// error 106 at 0000:00BC."). The tests pin each one where it shows
// (tests/test_table_text.cpp, test_row_value.cpp, test_text_file.cpp and
// the end-to-end error lines), so a change here is a change a user sees.
//
// A new statement of the main flow gets a place of its own here, after the
// places of the statements before it and below those after it, so that
// the places still grow in the order the statements run; a test pins it.

#include <cstdint>

namespace tabrix::runtime {

// The place of a run-time error: (module, position). (0, 0) means none.
struct ErrorLocation {
  std::uint16_t module = 0;
  std::uint16_t position = 0;

  friend constexpr bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};
constexpr ErrorLocation kNoLocation{0, 0};

// A place in the main flow and the run-time's own code: module 0.
constexpr ErrorLocation Site(std::uint16_t position) { return {0, position}; }

// A place given as one number of bytes from the start of the program's
// code, in its normalised form: the module is the place divided by 16,
// the position the remainder.
constexpr ErrorLocation SplitPlace(std::uintptr_t place) {
  return {static_cast<std::uint16_t>(place >> 4), static_cast<std::uint16_t>(place & 15)};
}

// ---- The main flow: the place of each statement's check --------------------

namespace sites {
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
// The two stores of a row's value into Real6, behind their calls.
constexpr ErrorLocation kFirstStore = Site(0x01D2);
constexpr ErrorLocation kSecondStore = Site(0x01E6);
constexpr ErrorLocation kRow = Site(0x0230);
constexpr ErrorLocation kFooterTitle = Site(0x025A);
constexpr ErrorLocation kFooterRule = Site(0x026F);
constexpr ErrorLocation kClose = Site(0x027E);
constexpr ErrorLocation kEmptyLine = Site(0x0293);
constexpr ErrorLocation kFinished = Site(0x02A8);
constexpr ErrorLocation kNameShown = Site(0x02C5);

// HexByte's own stack check.
constexpr ErrorLocation kHexByteStack = Site(0x0012);
}  // namespace sites

// The steps of a row's value that can raise an exception, in order, and
// where each one's failure is reported. The unit names the operation's own
// place, normalised by SplitPlace; the software arithmetic the place right
// behind its call, in module 0.
enum RowStep { kMulPi, kDivAngle, kCosine, kAddOne, kHalve, kScale, kRound, kRowStepCount };
constexpr std::uint16_t kUnitPlaces[kRowStepCount] = {0x2B17, 0x2B1D, 0x2B22, 0x2B27,
                                                      0x2B3A, 0x2B40, 0x2B4D};
constexpr std::uint16_t kSoftwarePlaces[kRowStepCount] = {0x0A3C, 0x0A47, 0x0A4F, 0x0A5A,
                                                          0x0A71, 0x0A7C, 0x0A8B};

// ---- Storage the stack checks reserve, in bytes ----------------------------

constexpr std::uint16_t kMainFlowStorage = 0x0200;  // the string results of its calls
constexpr std::uint16_t kHexByteStorage = 0x0100;   // its string result
constexpr std::uint16_t kStackReserve = 512;        // kept free below every check
// Kept free at the bottom of the stack for the software arithmetic's
// working storage, while it runs.
constexpr std::uint16_t kSoftwareStackLimit = 0x00E6;

// ---- A text channel ---------------------------------------------------------

constexpr std::uint16_t kBufferSize = 128;
constexpr std::uint16_t kNameSize = 80;  // 79 characters and a NUL

// The channel's mode. Any other value: the record was never set up.
constexpr std::uint16_t ModeClosed = 0xD7B0;  // set up, not open
constexpr std::uint16_t ModeInput = 0xD7B1;   // open for reading
constexpr std::uint16_t ModeOutput = 0xD7B2;  // open for writing

}  // namespace tabrix::runtime
