#pragma once
// The cursor position report of a terminal that speaks the ANSI sequences:
// the question ESC [ 6 n, and the answer ESC [ row ; column R, which comes
// among the keys. The hosts whose terminal answers that way (a POSIX
// terminal, the page's) ask with it and cut the answer out of the keys.

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"

namespace tabrix::host {

constexpr std::uint8_t kCursorQuery[] = {0x1B, '[', '6', 'n'};
// How long an answer is waited for.
constexpr std::uint32_t kCursorReplyWaitMs = 100;

// Finds the first cursor position report among the n bytes, cuts it out so
// that the bytes around it stay in order, and gives its place (from 0).
// Returns false, changing nothing, when the bytes hold none.
bool CutCursorReport(std::uint8_t* bytes, std::size_t& n, ScreenCell& at);

}  // namespace tabrix::host
