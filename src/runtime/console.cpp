#include "runtime/console.hpp"

#include <optional>

#include "host/characters.hpp"
#include "host/stream_terminal.hpp"
#include "runtime/keys.hpp"
#include "runtime/line_editor.hpp"
#include "runtime/run_time.hpp"

namespace tabrix::runtime {

namespace {

constexpr std::uint8_t kBreakKey = host::kCtrlC;

// The console of a host that has no terminal: the standard streams through
// the host's own calls, with no wait of the host's.
host::StreamTerminal standardStreams;

// Hands what the screen model holds to the terminal in one write.
void SendScreen(Console& c) {
  if (c.screen.count == 0) return;
  if (c.terminal != nullptr) c.terminal->Write(c.screen.out, c.screen.count);
  ScreenSent(c.screen);
}

void Show(Console& c, std::uint8_t code) {
  if (!ScreenHasRoom(c.screen)) SendScreen(c);
  ScreenPut(c.screen, code);
}

// A new size, or the process goes on after a stop: the terminal may have
// moved the cursor, so it is asked again.
void TakeTerminalEvents(Console& c) {
  if (c.terminal == nullptr) return;
  unsigned events = c.terminal->TakeEvents();
  if ((events & host::kTerminalResized) != 0) {
    host::TerminalSize size = c.terminal->Size();
    ResizeScreen(c.screen, size.columns, size.rows);
  }
  if (events != 0 && c.kind == host::TerminalKind::screen) c.cursorWanted = true;
}

// Takes the cursor's place from the terminal. Without an answer the model
// keeps its own: the column rules the wrap, while the row only says when
// the terminal scrolls and never changes what is sent.
void AskCursor(Console& c) {
  c.cursorWanted = false;
  if (std::optional<host::ScreenCell> p = c.terminal->CursorPosition()) {
    PlaceScreenCursor(c.screen, p->column, p->row);
  }
}

void Bind(TextFile& f) {
  AssignText(f, Str255{});
  f.openOp = ConsoleDriverOpen;
}

class ConsoleEcho final : public Echo {
 public:
  explicit ConsoleEcho(Console& c) : c_(c) {}
  void Put(std::uint8_t code) override { Show(c_, code); }

 private:
  Console& c_;
};

}  // namespace

void StartConsole(RunTime& rt) {
  Console& c = rt.console;
  host::Terminal* t = rt.host->ConsoleTerminal();
  if (t == nullptr) {
    standardStreams.Bind(*rt.host);
    t = &standardStreams;
  }
  // Set first: from here on the end sequence gives the terminal back,
  // whatever ends the process.
  c.terminal = t;
  c.kind = t->Open();
  StartEncoding(c.encoding, *t);
  bool screen = c.kind == host::TerminalKind::screen;
  StartKeyDecoder(c.decoder, c.encoding, screen ? LineFeed::key : LineFeed::endsLine);
  c.pendingPos = 0;
  c.pendingEnd = 0;
  c.inputEnded = false;
  c.cursorWanted = false;
  host::TerminalSize size = screen ? t->Size() : host::TerminalSize{};
  // Until the terminal says otherwise, the cursor is in column 0 of the
  // bottom row.
  StartScreen(c.screen, c.encoding, size.columns, size.rows, 0, 0xFFFF);
  if (screen) AskCursor(c);
  t->TakeEvents();  // a resize before this point is in the size taken

  // An interrupt before the console owned the key ends the process as the
  // system's interrupt key does: at once, with nothing shown. From here on
  // it is the console's break request.
  if (rt.interrupt.Take()) Terminate(rt, kExitInterrupted);

  Bind(rt.consoleIn);
  ResetText(rt, rt.consoleIn);
  Bind(rt.consoleOut);
  RewriteText(rt, rt.consoleOut);
}

void StopConsole(RunTime& rt) {
  Console& c = rt.console;
  if (c.terminal == nullptr) return;
  SendScreen(c);
  c.terminal->Close();
  c.terminal = nullptr;
}

std::uint16_t ConsoleDriverOpen(RunTime&, TextFile& f) {
  if (f.mode == ModeInput) {
    f.transferOp = ConsoleDriverReadLine;
    f.flushOp = ConsoleDriverClose;
  } else {
    f.transferOp = ConsoleDriverWrite;
    f.flushOp = ConsoleDriverWrite;
  }
  f.closeOp = ConsoleDriverClose;
  return 0;
}

std::uint16_t ConsoleDriverReadLine(RunTime& rt, TextFile& f) {
  Console& c = rt.console;
  LineEditor ed;
  StartLine(ed, f.data, f.pos);
  ConsoleEcho echo(c);
  for (;;) {
    std::uint8_t key = 0;
    if (!NextKey(rt, key)) {
      if (ed.n == 0) {
        f.pos = 0;
        f.end = 0;
        return 0;
      }
      key = kKeyEnter;  // the last line had no line end of its own
    }
    if (EditLineKey(ed, key, echo)) break;
  }
  SendScreen(c);
  f.pos = 0;
  f.end = static_cast<std::uint16_t>(ed.n + 2);
  return 0;
}

std::uint16_t ConsoleDriverWrite(RunTime& rt, TextFile& f) {
  Console& c = rt.console;
  std::uint16_t n = f.pos;
  f.pos = 0;
  TakeTerminalEvents(c);
  for (std::uint16_t i = 0; i < n; ++i) Show(c, f.data[i]);
  SendScreen(c);
  HandleBreakRequest(rt);
  return 0;
}

std::uint16_t ConsoleDriverClose(RunTime&, TextFile&) { return 0; }

// NOLINTNEXTLINE(readability-function-cognitive-complexity): one wait loop, read whole
bool NextKey(RunTime& rt, std::uint8_t& key) {
  Console& c = rt.console;
  bool got = false;
  while (!got) {
    TakeTerminalEvents(c);
    KeyEvent k;
    while (!k.ready && c.pendingPos < c.pendingEnd) {
      k = FeedKeyByte(c.decoder, c.pending[c.pendingPos++]);
    }
    if (k.ready) {
      key = k.code;
      got = true;
      break;
    }
    if (c.inputEnded) break;

    // Nothing left to decode: what was shown goes out before the wait.
    SendScreen(c);
    if (c.cursorWanted) AskCursor(c);
    // The interrupt key's own key: the flag alone says that it came, before
    // the wait or as what woke the last one.
    if (rt.interrupt.Raised()) {
      key = kBreakKey;
      got = true;
      break;
    }
    bool esc = AwaitsEscWait(c.decoder);
    c.pendingPos = 0;
    c.pendingEnd = 0;
    host::KeyRead r = c.terminal->ReadKeys(c.pending, kPendingKeyBytes, esc ? kEscWaitMs : -1);
    if (r.count > 0) {
      c.pendingEnd = static_cast<std::uint16_t>(r.count);
    } else if (r.ended || (esc && r.timedOut)) {
      c.inputEnded = r.ended;
      k = EndKeyWait(c.decoder);
      key = k.code;
      got = k.ready;
      if (!got && r.ended) break;
    }
  }
  HandleBreakRequest(rt);
  return got;
}

void HandleBreakRequest(RunTime& rt) {
  Console& c = rt.console;
  if (!rt.interrupt.Take()) return;
  if (c.terminal != nullptr) c.terminal->DiscardTypeAhead();
  c.pendingPos = 0;
  c.pendingEnd = 0;
  ResetKeyDecoder(c.decoder);
  for (std::uint8_t code :
       {std::uint8_t{'^'}, std::uint8_t{'C'}, host::kCarriageReturn, host::kLineFeed}) {
    Show(c, code);
  }
  SendScreen(c);
  if (rt.ending) {
    // The end sequence is closing ConsoleOut: it goes on, with the
    // interrupt key's outcome.
    rt.exitCode = static_cast<std::int16_t>(kExitInterrupted);
    rt.errorLocation = kNoLocation;
    return;
  }
  Terminate(rt, kExitInterrupted);
}

}  // namespace tabrix::runtime
