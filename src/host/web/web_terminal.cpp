#include "host/web/web_terminal.hpp"

#include "host/web/page.hpp"

namespace tabrix::host::web {

namespace {

// How long the program runs without letting the page draw and take keys.
constexpr std::uint32_t kPauseEveryMs = 40;
// How long the page's terminal has to answer the cursor position report:
// longer than a terminal's, as the page answers between its own tasks.
constexpr std::uint32_t kPageReplyWaitMs = 200;

}  // namespace

TerminalKind WebTerminal::Open() {
  lastPause_ = Milliseconds();
  return TerminalKind::screen;
}

void WebTerminal::Close() {}

TerminalSize WebTerminal::Size() {
  return {static_cast<std::uint16_t>(tabrix_web_columns()),
          static_cast<std::uint16_t>(tabrix_web_rows())};
}

// The wait for the cursor report: the interrupt key ends it, raised at
// once, and the next wait for keys then sees the flag; a new size does not.
std::ptrdiff_t WebTerminal::ReadForReply(void* context, std::uint8_t* data, std::size_t capacity,
                                         int timeoutMs) {
  auto& t = *static_cast<WebTerminal*>(context);
  int n = tabrix_web_read_keys(data, PageCount(capacity), timeoutMs);
  if (n == kReadInterrupted) t.Interrupted();
  if (n == kReadResized) return 0;
  return n;
}

std::optional<ScreenCell> WebTerminal::CursorPosition() {
  return reply_.Ask(*this, {this, ReadForReply}, kPageReplyWaitMs);
}

unsigned WebTerminal::TakeEvents() {
  // The page's terminal follows the window's size; it is never stopped.
  return tabrix_web_take_resize() != 0 ? kTerminalResized : 0;
}

KeyRead WebTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  KeyRead r;
  r.count = reply_.TakeHeld(data, capacity);
  if (r.count > 0) return r;
  int n = tabrix_web_read_keys(data, PageCount(capacity), timeoutMs);
  lastPause_ = Milliseconds();
  if (n > 0) {
    r.count = static_cast<std::size_t>(n);
  } else if (n < 0) {
    // Woken: the flag or TakeEvents says why.
    if (n == kReadInterrupted) Interrupted();
  } else {
    r.timedOut = true;
  }
  return r;
}

void WebTerminal::Write(const std::uint8_t* data, std::size_t count) { Show(data, count); }

void WebTerminal::Show(const std::uint8_t* data, std::size_t count) {
  tabrix_web_write(data, PageCount(count));
  PauseWhenDue();
}

void WebTerminal::PauseWhenDue() {
  std::uint32_t now = Milliseconds();
  if (now - lastPause_ < kPauseEveryMs) return;
  if (tabrix_web_pause() != 0) Interrupted();
  lastPause_ = Milliseconds();
}

void WebTerminal::Interrupted() {
  if (interrupt_ != nullptr) interrupt_->Raise();
}

void WebTerminal::DiscardTypeAhead() {
  reply_.Discard();
  tabrix_web_discard_keys();
}

std::uint32_t WebTerminal::Milliseconds() { return PageMilliseconds(); }

TextEncoding WebTerminal::Encoding(const std::uint32_t*, std::size_t, EncodedChar*) {
  return TextEncoding::utf8;
}

}  // namespace tabrix::host::web
