#pragma once
// The cursor position report of a terminal that speaks the ANSI sequences:
// the question ESC [ 6 n, and the answer ESC [ row ; column R, which comes
// among the keys. The hosts whose terminal answers that way (a POSIX
// terminal, the page's) ask through a CursorReply, which waits for the
// answer, cuts it out of the keys and holds the keys that came with it
// for the reads after it.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/held_keys.hpp"
#include "host/host.hpp"

namespace tabrix::host {

constexpr std::uint8_t kCursorQuery[] = {0x1B, '[', '6', 'n'};
// How long an answer is waited for.
constexpr std::uint32_t kCursorReplyWaitMs = 100;

// Finds the first cursor position report among the n bytes, cuts it out so
// that the bytes around it stay in order, and gives its place (from 0).
// Returns false, changing nothing, when the bytes hold none.
bool CutCursorReport(std::uint8_t* bytes, std::size_t& n, ScreenCell& at);

// Where a terminal's cursor report is awaited, one per terminal: the
// question, the wait and the keys that come during it.
class CursorReply {
 public:
  // The terminal's own read for the wait: at most capacity bytes into
  // data, waiting at most timeoutMs; the count read, 0 when the time ran
  // out, negative when the wait ends here (woken, or no key will come).
  struct KeySource {
    void* context = nullptr;
    std::ptrdiff_t (*read)(void* context, std::uint8_t* data, std::size_t capacity,
                           int timeoutMs) = nullptr;
  };

  // Sends the question through terminal.Write and reads keys until the
  // answer is among them, for at most waitMs by terminal.Milliseconds. The
  // keys read meanwhile are held, in order, the answer cut out of them.
  std::optional<ScreenCell> Ask(Terminal& terminal, KeySource source, std::uint32_t waitMs);

  // Moves held keys into data, at most capacity; returns how many. A read
  // for keys takes these first.
  std::size_t TakeHeld(std::uint8_t* data, std::size_t capacity);

  // Throws the held keys away, with the rest of the type-ahead.
  void Discard() { held_.Clear(); }

 private:
  HeldKeys held_;
};

}  // namespace tabrix::host
