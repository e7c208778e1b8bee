/*
 * Moves the console's bytes through the bound host's standard input and standard error, in pieces
 * that fit its 16-bit counts; Bind must come first, since both directions go through host_.
 */
#include "host/stream_terminal.hpp"

namespace tabrix::host {

namespace {

// Caps instead of truncating: a plain cast would turn 65,536 into 0, and ReadKeys would take the
// empty read for the end.
std::uint16_t Piece(std::size_t count) {
  return static_cast<std::uint16_t>(count < 0xFFFF ? count : 0xFFFF);
}

}  // namespace

KeyRead StreamTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  KeyRead r;
  if (wait_.await != nullptr) {
    switch (wait_.await(wait_.context, timeoutMs)) {
      case StreamWait::Ready::input:
        break;
      case StreamWait::Ready::timedOut:
        r.timedOut = true;
        return r;
      case StreamWait::Ready::woken:
        return r;
    }
  }
  std::uint16_t got = 0;
  std::uint16_t error = host_->Read(host_->Standard(Stream::input), data, Piece(capacity), got);
  if (error == kInterruptedCall) return r;  // woken: the flag says why
  if (error != 0 || got == 0) {
    r.ended = true;  // the end of the input, a closed pipe or a failure
  } else {
    r.count = got;
  }
  return r;
}

void StreamTerminal::Write(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    std::uint16_t written = 0;
    if (host_->Write(host_->Standard(Stream::error), data, Piece(count), written) != 0 ||
        written == 0) {
      return;
    }
    // A short write is not a failure: 70,000 bytes can go as 65,535 and then 4,465.
    data += written;
    count -= written;
  }
}

}  // namespace tabrix::host
