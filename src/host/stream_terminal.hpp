#pragma once
// The console's terminal where there is none: the standard streams. Every
// host that can run without a terminal uses this one: the keys are the
// standard input, what is shown goes to the standard error, and the
// standard output keeps only what the system sends there (the table for
// an empty name, the error line). No raw mode, no size, no cursor report.
//
// It reads and writes through the host's own calls on its standard
// handles. What differs from host to host is only the wait: a host that
// can wait for its standard input with a time limit, and wake that wait,
// gives a StreamWait; without one a read blocks until the input gives
// bytes, ends, or the interrupt key cuts the host's read short
// (kInterruptedCall), and a wait with a limit has nothing to wait for.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/host.hpp"
#include "host/write_all.hpp"

namespace tabrix::host {

// A host's wait for its standard input: at most timeoutMs (a negative
// one: without limit) until the standard input has bytes or has ended
// (input), the time runs out, or the host's wake ends the wait (woken).
struct StreamWait {
  enum class Ready : std::uint8_t { input, timedOut, woken };
  void* context = nullptr;
  Ready (*await)(void* context, int timeoutMs) = nullptr;
};

class StreamTerminal final : public Terminal {
 public:
  // The host whose standard handles it uses, and its wait (none when
  // its await is null).
  void Bind(Host& host, StreamWait wait = {}) {
    host_ = &host;
    wait_ = wait;
  }

  TerminalKind Open() override { return TerminalKind::streams; }
  void Close() override {}
  TerminalSize Size() override { return {}; }
  std::optional<ScreenCell> CursorPosition() override { return std::nullopt; }
  unsigned TakeEvents() override { return 0; }
  KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override;
  // Continued while the standard error takes bytes; stops at its first
  // failure, or when the interrupt key cuts a waiting write short.
  void Write(const std::uint8_t* data, std::size_t count) override;
  // The answers in a stream were not typed ahead: nothing is thrown away.
  void DiscardTypeAhead() override {}
  std::uint32_t Milliseconds() override { return 0; }
  TextEncoding Encoding(const std::uint32_t*, std::size_t, EncodedChar*) override {
    return TextEncoding::utf8;
  }

 private:
  static WriteStep WriteErrorOnce(void* self, const std::uint8_t* data, std::size_t count);

  Host* host_ = nullptr;
  StreamWait wait_;
};

}  // namespace tabrix::host
