#pragma once
// The console: ConsoleIn reads lines from the keyboard, ConsoleOut writes
// to the screen, through the console driver's four operations.
//
// The keyboard and the screen are the host's terminal. Its bytes go
// through the key decoder to the line editor, and everything shown goes
// through the screen model; each batch of output, and the echo of the keys
// taken before a wait, reach the terminal in one write.
//
// The interrupt key (Ctrl-C on a terminal, and SIGINT from outside) is the
// break key: it only sets breakPending and ends a wait for a key with a key
// of its own, 3. The request is acted on by HandleBreakRequest on the main
// thread, after each key the line editor takes and after each batch of
// output: "^C" and a line end are shown and the process ends with 255.
//
// With no terminal at all the keys are the standard input and the screen
// the standard output: no raw mode, no cursor report; CR or LF ends a line
// (CR LF is one end) and the line is echoed as on a screen, so the output
// reads as the dialogue would. When the input ends, a line begun is ended
// as by Enter, and every later read gets nothing at once.

#include <csignal>
#include <cstdint>

#include "host/host.hpp"
#include "runtime/cp437.hpp"
#include "runtime/keys.hpp"
#include "runtime/screen.hpp"

namespace tabrix::runtime {

struct RunTime;
struct TextFile;

// Bytes read from the terminal and not yet decoded.
constexpr std::size_t kPendingKeyBytes = 128;

// How long start-up waits for the terminal to say where the cursor is.
constexpr std::uint32_t kCursorReplyWaitMs = 100;

// The console state, from StartConsole to the end of the process. The
// text colours are the terminal's own: no colour is ever sent.
struct Console {
  host::Terminal* terminal;  // null before StartConsole and after StopConsole
  host::TerminalKind kind;
  volatile std::sig_atomic_t breakPending;  // set by the break key, cleared by HandleBreakRequest
  bool inputEnded;                          // no key will come any more
  bool reportWanted;                        // ask where the cursor is before the next wait
  bool reportAwaited;  // asked, and nothing shown since: the answer is still true
  TerminalEncoding encoding;
  Screen screen;  // the size, the cursor and the output not yet sent
  KeyDecoder decoder;
  std::uint16_t pendingPos;
  std::uint16_t pendingEnd;
  std::uint8_t pending[kPendingKeyBytes];
};

// Takes the screen's size and the cursor's position as they are (nothing
// is cleared or written but the question where the cursor is), takes the
// break key over for the life of the process, and binds and opens
// ConsoleIn and ConsoleOut.
void StartConsole(RunTime& rt);

// Sends what is still to be shown and gives the terminal back as it was;
// safe to call more than once and without StartConsole.
void StopConsole(RunTime& rt);

std::uint16_t ConsoleDriverOpen(RunTime& rt, TextFile& f);
// The line editor: fills ConsoleIn's buffer with one typed line and its
// CR LF; at the end of the input, with nothing (pos = end = 0).
std::uint16_t ConsoleDriverReadLine(RunTime& rt, TextFile& f);
// Shows the buffer's pos characters, then acts on a break request.
std::uint16_t ConsoleDriverWrite(RunTime& rt, TextFile& f);
std::uint16_t ConsoleDriverClose(RunTime& rt, TextFile& f);

// Waits for a key and takes it; then acts on a break request. Returns
// false, with no key, once the input has ended.
bool NextKey(RunTime& rt, std::uint8_t& key);

// Returns at once when no break request is pending; otherwise throws the
// type-ahead away, shows "^C" and a line end, and ends the process with 255.
void HandleBreakRequest(RunTime& rt);

}  // namespace tabrix::runtime
