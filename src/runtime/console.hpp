#pragma once
// The console: ConsoleIn reads lines from the keyboard, ConsoleOut writes
// to the screen, through the console driver's four operations.
//
// The keyboard and the screen are the host's terminal. Its bytes go
// through the key decoder to the line editor, and everything shown goes
// through the screen model; each batch of output, and the echo of the keys
// taken before a wait, reach the terminal in one write.
//
// The interrupt key (Ctrl-C on a terminal, Ctrl-Break, or an interrupt
// sent from outside) is the break key: the host's interrupt source only
// raises the run-time's interrupt flag and ends a wait for a key, which
// then gives a key of its own, 3. The request is acted on by
// HandleBreakRequest on the program's thread, after each key the line
// editor takes and after each batch of output: "^C" and a line end are
// shown and the process ends with 255.
//
// With no terminal at all the keys are the standard input and the screen the
// standard error (the standard output carries only the table for an empty
// name and the error line): no raw mode, no cursor report; CR or LF ends a
// line (CR LF is one end) and the line is echoed as on a screen, so the
// output reads as the dialogue would. When the input ends, a line begun is
// ended as by Enter, and every later read gets nothing at once.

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

// The console state, from StartConsole to the end of the process. The
// text colours are the terminal's own: no colour is ever sent.
struct Console {
  host::Terminal* terminal;  // null before StartConsole and after StopConsole
  host::TerminalKind kind;
  bool inputEnded;    // no key will come any more
  bool cursorWanted;  // ask where the cursor is before the next wait
  TerminalEncoding encoding;
  Screen screen;  // the size, the cursor and the output not yet sent
  KeyDecoder decoder;
  std::uint16_t pendingPos;
  std::uint16_t pendingEnd;
  std::uint8_t pending[kPendingKeyBytes];
};

// Takes the screen's size and the cursor's position as they are (nothing
// is cleared or written), ends the process at once if the interrupt key
// came before, makes it the break key for the life of the process, and
// binds and opens ConsoleIn and ConsoleOut.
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
// type-ahead away, shows "^C" and a line end, and ends the process with 255
// (or, while the end sequence runs, gives it that outcome and returns).
void HandleBreakRequest(RunTime& rt);

}  // namespace tabrix::runtime
