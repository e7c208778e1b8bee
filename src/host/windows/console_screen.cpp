// The text on the console's screen: UTF-8 turned into UTF-16 for
// WriteConsoleW, a line feed alone kept in its column.

#include "host/windows/console_state.hpp"

namespace tabrix::host::windows {

namespace {

void WriteWide(const wchar_t* text, std::size_t count) {
  while (count > 0) {
    DWORD done = 0;
    auto n = static_cast<DWORD>(count);
    if (WriteConsoleW(console.consoleOut, text, n, &done, nullptr) == 0 || done == 0) return;
    text += done;
    count -= done;
  }
}

// A line feed alone goes one row down in the same column, as on a
// terminal in raw mode; the console's own goes to column 0 as well.
void WriteLineFeed() {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  bool known = GetConsoleScreenBufferInfo(console.consoleOut, &before) != 0;
  static constexpr wchar_t kLf[] = {L'\n'};
  WriteWide(kLf, 1);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (known && before.dwCursorPosition.X != 0 &&
      GetConsoleScreenBufferInfo(console.consoleOut, &after) != 0) {
    after.dwCursorPosition.X = before.dwCursorPosition.X;
    SetConsoleCursorPosition(console.consoleOut, after.dwCursorPosition);
  }
}

}  // namespace

void WriteScreen(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    std::size_t produced = 0;
    std::size_t used = console.text.Decode(data, count, console.wide, kWideBatch, produced);
    data += used;
    count -= used;
    std::size_t from = 0;
    for (std::size_t i = 0; i < produced; ++i) {
      bool loneLineFeed = console.wide[i] == L'\n' && !console.afterCr;
      console.afterCr = console.wide[i] == L'\r';
      if (!loneLineFeed) continue;
      WriteWide(console.wide + from, i - from);
      WriteLineFeed();
      from = i + 1;
    }
    WriteWide(console.wide + from, produced - from);
  }
}

}  // namespace tabrix::host::windows
