#pragma once
// The run-time's fixed numbers, in one place: the error sites and how
// they are made, the storage sizes the stack checks reserve, the sizes of
// a text channel and the values of its modes.
//
// None of them is computed: they are the values this system has always
// shown and kept, and users' scripts and notes may hold them ("Runtime
// error 106 at 0000:00BC."). The tests pin each one where it shows
// (tests/test_table_text.cpp, test_row_value.cpp, test_text_file.cpp and
// the end-to-end error lines), so a change here is a change a user sees.
// The sites of the main flow's statements are beside the main flow
// (table/sites.hpp), those of a row's steps beside the steps
// (arith/row_value.hpp).

#include <cstdint>

namespace tabrix::runtime {

// The site of a run-time error: (module, position). (0, 0) means none.
struct ErrorLocation {
  std::uint16_t module = 0;
  std::uint16_t position = 0;

  friend constexpr bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};
constexpr ErrorLocation kNoLocation{0, 0};

// A site in the main flow and the run-time's own code: module 0.
constexpr ErrorLocation Site(std::uint16_t position) { return {0, position}; }

// The site of a byte of the program's code, given as its offset from the
// start of the code, in normalised form: the module is the offset divided
// by 16, the position the remainder.
constexpr ErrorLocation CodeSite(std::uintptr_t offset) {
  return {static_cast<std::uint16_t>(offset >> 4), static_cast<std::uint16_t>(offset & 15)};
}

// ---- Storage the stack checks reserve, in bytes ----------------------------

constexpr std::uint16_t kMainFlowStorage = 0x0200;  // the string results of its calls
constexpr std::uint16_t kHexByteStorage = 0x0100;   // its string result
constexpr std::uint16_t kStackReserve = 512;        // kept free below every check

// ---- A text channel ---------------------------------------------------------

constexpr std::uint16_t kBufferSize = 128;
constexpr std::uint16_t kNameSize = 80;  // 79 characters and a NUL

// The channel's mode. Any other value: the record was never set up.
constexpr std::uint16_t ModeClosed = 0xD7B0;  // set up, not open
constexpr std::uint16_t ModeInput = 0xD7B1;   // open for reading
constexpr std::uint16_t ModeOutput = 0xD7B2;  // open for writing

}  // namespace tabrix::runtime
