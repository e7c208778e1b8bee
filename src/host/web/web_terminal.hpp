#pragma once
// The terminal of the page (see web_host.hpp for the host around it): the
// keys the page holds for the program, read through the page's functions
// (page.hpp), with the cursor's answer cut out of them.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/cursor_report.hpp"
#include "host/host.hpp"

namespace tabrix::host::web {

// The terminal of the page: as many columns and rows as the page has room
// for, at most 80 by 25, UTF-8, answering the cursor position report
// itself; a new size is a resize event, as a terminal's window gives. It is
// always there: Open finds it in the page whatever else happens, and the
// standard output and error are it too (the standard input is empty: the
// keys reach the program through this terminal only).
class WebTerminal final : public Terminal {
 public:
  TerminalKind Open() override;
  void Close() override;
  TerminalSize Size() override;
  std::optional<ScreenCell> CursorPosition() override;
  unsigned TakeEvents() override;
  KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override;
  void Write(const std::uint8_t* data, std::size_t count) override;
  void DiscardTypeAhead() override;
  std::uint32_t Milliseconds() override;
  TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                        EncodedChar* out) override;

  // The interrupt flag the host raises when the page reports the interrupt
  // key; null while the key is not taken over.
  void TakeInterrupt(InterruptFlag* interrupt) { interrupt_ = interrupt; }

  // Shows bytes that were not made by the console (the standard output),
  // with the same pauses for the page as the console's.
  void Show(const std::uint8_t* data, std::size_t count);

  // Lets the page draw and take keys when the program has run for a while
  // without waiting: at every write to the terminal, and as each block of
  // a file's bytes goes to the file (web_host.hpp).
  void PauseWhenDue();

 private:
  void Interrupted();
  static std::ptrdiff_t ReadForReply(void* context, std::uint8_t* data, std::size_t capacity,
                                     int timeoutMs);

  CursorReply reply_;
  std::uint32_t lastPause_ = 0;
  InterruptFlag* interrupt_ = nullptr;
};

// At most this many bytes cross to the page in one call.
inline int PageCount(std::size_t count) {
  constexpr std::size_t kMost = 1u << 30;
  return static_cast<int>(count < kMost ? count : kMost);
}

}  // namespace tabrix::host::web
