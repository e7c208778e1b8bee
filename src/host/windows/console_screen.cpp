// The text on the console's screen: UTF-8 turned into UTF-16 for
// WriteConsoleW, a line feed alone kept in its column.

#include "host/windows/console_state.hpp"
#include "host/write_all.hpp"

namespace tabrix::host::windows {

namespace {

// WriteConsoleW's single write, for the shared loop (host/write_all.hpp),
// which counts bytes: whole UTF-16 units are handed over and taken.
WriteStep WriteConsoleOnce(void*, const std::uint8_t* data, std::size_t count) {
  DWORD done = 0;
  auto units = static_cast<DWORD>(count / sizeof(wchar_t));
  // A failure drops the rest: the console has no one to tell.
  if (WriteConsoleW(console.consoleOut, data, units, &done, nullptr) == 0) return {0, 1, false};
  return {static_cast<std::size_t>(done) * sizeof(wchar_t), 0, false};
}

void WriteWide(const wchar_t* text, std::size_t count) {
  if (count == 0) return;
  std::size_t written = 0;
  WriteAll({nullptr, WriteConsoleOnce, nullptr}, reinterpret_cast<const std::uint8_t*>(text),
           count * sizeof(wchar_t), written);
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
