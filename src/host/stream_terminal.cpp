#include "host/stream_terminal.hpp"

namespace tabrix::host {

namespace {

std::uint16_t WriteCountOf(std::size_t count) {
  return static_cast<std::uint16_t>(count < 0xFFFF ? count : 0xFFFF);
}

}  // namespace

// The standard error's single write, for the shared loop: the host's own
// Write, which goes on after its system's short counts, in pieces of what
// it takes at once.
WriteStep StreamTerminal::WriteErrorOnce(void* self, const std::uint8_t* data, std::size_t count) {
  Host& host = *static_cast<StreamTerminal*>(self)->host_;
  std::uint16_t written = 0;
  std::uint16_t error =
      host.Write(host.Standard(Stream::error), data, WriteCountOf(count), written);
  return {written, error, false};
}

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
  std::uint16_t error =
      host_->Read(host_->Standard(Stream::input), data, WriteCountOf(capacity), got);
  if (error == kInterruptedCall) return r;  // woken: the flag says why
  if (error != 0 || got == 0) {
    r.ended = true;  // the end of the input, a closed pipe or a failure
  } else {
    r.count = got;
  }
  return r;
}

void StreamTerminal::Write(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  std::size_t written = 0;
  WriteAll({this, WriteErrorOnce, nullptr}, data, count, written);
}

}  // namespace tabrix::host
