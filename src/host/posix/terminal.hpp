#pragma once
// The console's terminal on Linux and other POSIX systems.
//
// The keyboard and the screen are the controlling terminal, /dev/tty, even
// when the standard handles are redirected; with no controlling terminal
// they are the standard input and the standard error, as streams, so that
// the standard output carries only the table for an empty name and the
// error line.
//
// On a terminal, for as long as the console runs:
// - raw mode: no canonical input, no echo, no output processing (LF is
//   only a line feed), CR stays CR, no flow-control keys; entered and left
//   with TCSADRAIN, so no typed-ahead key is lost. ISIG stays on with only
//   the interrupt character (Ctrl-C) left: quit, suspend and the literal
//   next key are disabled, so Ctrl-\, Ctrl-Z and Ctrl-V reach the console
//   as keys, and NOFLSH keeps the kernel from throwing away queued text
//   when Ctrl-C is pressed.
// - SIGINT (Ctrl-C, or sent from outside) is the host's (PosixHost): its
//   handler raises the interrupt flag and wakes a wait for keys through
//   WakeKeyWait; SIGWINCH records a new size and wakes it too.
// - Keys typed before raw mode began were read by the terminal's normal
//   mode, which turned Enter (CR) into LF when ICRNL was on: among the
//   bytes already waiting then, an LF is taken back to CR.
// - The cursor's place is asked with ESC [ 6 n, and the answer
//   ESC [ row ; column R is cut out of the keys that come with it.
// - Every signal whose default action ends the process (SIGTERM, SIGHUP,
//   SIGQUIT, SIGUSR1, SIGALRM, the faults SIGSEGV, SIGBUS, SIGILL, SIGABRT,
//   the real-time signals, ...) gives the terminal back and ends the
//   process as that signal; their handlers run on a stack of their own
//   (sigaltstack, a static buffer), so that a stack that overflowed still
//   gives the terminal back. A signal the process was started with
//   ignored (SIGHUP under nohup) stays ignored, as do those the host
//   ignores (a closed pipe, a file size limit); the interrupt key and the
//   division fault (SIGINT, SIGFPE) are the host's, and end the process
//   through the end sequence, which gives the terminal back.
//   SIGTSTP gives it back and stops; when the process goes on (SIGCONT)
//   raw mode comes back.
//
// The text is in the locale's encoding (locale_codeset.hpp), which the
// host takes as it starts.
//
// Without a terminal the console is the streams terminal of the seam
// (host/stream_terminal.hpp) over the host's standard handles, its wait
// being the standard input's and the same wake.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/host.hpp"
#include "host/stream_terminal.hpp"

namespace tabrix::host::posix {

// Ends a wait for keys, of the terminal or of the standard input;
// async-signal-safe.
void WakeKeyWait();

// The interrupt key came: from now on the text still to be shown waits for
// a terminal that takes nothing (its output suspended) only a short while
// before it is dropped, so that the program ends. Async-signal-safe.
void NoteInterruptKey();

// All instances share the one terminal of the process and its signal
// handlers.
class PosixTerminal final : public Terminal {
 public:
  // The host whose standard handles serve where there is no terminal.
  explicit PosixTerminal(Host& host);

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

 private:
  StreamTerminal streams_;
};

}  // namespace tabrix::host::posix
