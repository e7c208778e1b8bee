#include "runtime/console.hpp"

#include "runtime/run_time.hpp"

namespace tabrix::runtime {

namespace {

constexpr std::uint16_t kLineCapacity = kBufferSize - 2;  // room for CR LF

void Bind(RunTime& rt, TextFile& f, std::uint16_t mode) {
  AssignText(f, Str255{});
  f.openOp = ConsoleDriverOpen;
  f.mode = mode;
  f.pos = 0;
  f.end = 0;
  f.openOp(rt, f);
}

}  // namespace

void StartConsole(RunTime& rt) {
  Bind(rt, rt.consoleIn, ModeInput);
  Bind(rt, rt.consoleOut, ModeOutput);
  rt.console.started = true;
}

void StopConsole(RunTime& rt) { rt.console.started = false; }

std::uint16_t ConsoleDriverOpen(RunTime&, TextFile& f) {
  if (f.mode == ModeInput) {
    f.transferOp = ConsoleDriverReadLine;
    f.flushOp = ConsoleDriverClose;
  } else {
    f.mode = ModeOutput;
    f.transferOp = ConsoleDriverWrite;
    f.flushOp = ConsoleDriverWrite;
  }
  f.closeOp = ConsoleDriverClose;
  return 0;
}

// Takes one line from the standard input: its characters up to a CR or LF,
// at most 126 of them, then CR LF.
std::uint16_t ConsoleDriverReadLine(RunTime& rt, TextFile& f) {
  std::uint16_t n = 0;
  f.pos = 0;
  f.end = 0;
  for (;;) {
    std::uint8_t c = 0;
    std::uint16_t got = 0;
    if (rt.host->Read(host::kStandardInput, &c, 1, got) != 0 || got == 0) {
      if (n == 0) return 0;  // the end of the input: nothing delivered
      break;
    }
    if (c == '\r' || c == '\n') break;
    if (n < kLineCapacity) f.data[n++] = c;
  }
  f.data[n] = '\r';
  f.data[n + 1] = '\n';
  f.end = static_cast<std::uint16_t>(n + 2);
  return 0;
}

std::uint16_t ConsoleDriverWrite(RunTime& rt, TextFile& f) {
  std::uint16_t n = f.pos;
  f.pos = 0;
  std::uint16_t written = 0;
  rt.host->Write(host::kStandardOutput, f.data, n, written);
  return 0;
}

std::uint16_t ConsoleDriverClose(RunTime&, TextFile&) { return 0; }

}  // namespace tabrix::runtime
