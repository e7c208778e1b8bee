/*
 * Asks the terminal where its cursor is and picks the answer out of the incoming keys. Ask reads
 * into the hold and runs CutCursorReport over all of it after each read, so a report split between
 * reads is still found.
 */
#include "host/cursor_report.hpp"

#include <cstring>

#include "host/characters.hpp"

namespace tabrix::host {

bool CutCursorReport(std::uint8_t* bytes, std::size_t& n, ScreenCell& at) {
  for (std::size_t start = 0; start + 1 < n; ++start) {
    if (bytes[start] != kEscape || bytes[start + 1] != '[') continue;
    std::uint32_t numbers[2] = {0, 0};
    std::size_t count = 0;
    bool digits = false;
    std::size_t i = start + 2;
    for (; i < n; ++i) {
      std::uint8_t b = bytes[i];
      if (b >= '0' && b <= '9') {
        numbers[count] = numbers[count] * 10 + (b - '0');
        // Checked at each digit, so the number cannot overflow; the digit left at i then fails the
        // test for R.
        if (numbers[count] > 0xFFFF) break;
        digits = true;
      } else if (b == ';' && count == 0 && digits) {
        count = 1;
        digits = false;
      } else {
        break;
      }
    }
    if (i == n || bytes[i] != 'R' || count != 1 || !digits) continue;
    // Reports count from 1: ESC [ 12 ; 40 R gives row 11, column 39. A 0 stays 0 rather than
    // wrapping.
    auto fromOne = [](std::uint32_t v) { return static_cast<std::uint16_t>(v > 0 ? v - 1 : 0); };
    at.row = fromOne(numbers[0]);
    at.column = fromOne(numbers[1]);
    std::memmove(bytes + start, bytes + i + 1, n - i - 1);
    n -= i + 1 - start;
    return true;
  }
  return false;
}

std::optional<ScreenCell> CursorReply::Ask(Terminal& terminal, KeySource source,
                                           std::uint32_t waitMs) {
  terminal.Write(kCursorQuery, sizeof kCursorQuery);
  std::uint32_t start = terminal.Milliseconds();
  for (;;) {
    // The keys not yet handed out at the front, so the answer has room.
    std::uint8_t* keys = held_.Front();
    std::size_t count = held_.Count();
    ScreenCell at;
    if (CutCursorReport(keys, count, at)) {
      held_.Kept(count);
      return at;
    }
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32.
    std::uint32_t elapsed = terminal.Milliseconds() - start;
    if (elapsed >= waitMs || held_.Room() == 0) return std::nullopt;
    std::ptrdiff_t n =
        source.read(source.context, keys + count, held_.Room(), static_cast<int>(waitMs - elapsed));
    // Keys already held stay for TakeHeld.
    if (n < 0) return std::nullopt;
    held_.Grew(static_cast<std::size_t>(n));
  }
}

std::size_t CursorReply::TakeHeld(std::uint8_t* data, std::size_t capacity) {
  return held_.Take(data, capacity);
}

}  // namespace tabrix::host
