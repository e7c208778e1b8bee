// The console's key decoder and line editor over arbitrary keyboard bytes,
// on the fake terminal of the unit tests: lines are read as the main flow
// reads them, after a prompt of arbitrary codes, until the input ends or
// the break key ends the run. Checked throughout:
//   - every line the editor hands over holds at most 126 characters, each
//     a code from 32 to 255, then CR LF: at most 128 bytes;
//   - the terminal is sent nothing but the glyphs of characters (printable
//     UTF-8, or the bytes the terminal gave for each), CR, LF, BS and BEL;
//   - the break key ends the process with 255.
//
// The input: a byte of settings (bit 0: plain streams rather than a
// screen; bit 1: a terminal encoding of the table kind), the columns and
// the rows the terminal reports (0: none), the prompt's length (up to 63)
// and its codes, then the keyboard bytes. The byte 0xFF there is followed
// by what the terminal does: 0 a pause, 1 the interrupt key, 2 a resize to
// the next two bytes, 3 a resume after a stop, 4 the end of one read;
// 0xFF 0xFF is the byte 0xFF itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "checks.hpp"
#include "fake_host.hpp"
#include "runtime/console.hpp"
#include "runtime/line_editor.hpp"
#include "runtime/run_time.hpp"
#include "runtime/text_read.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;
using tabrix::runtime::RunTime;
using tabrix::runtime::TextFile;
using tabrix::testing::FakeTerminal;

// An encoding of the table kind: ASCII and the Latin-1 letters as single
// bytes, three shades as two, three and four bytes (0x81, 0x82 and 0x83,
// then bytes of their own), and nothing for the rest, which is shown as
// '?'. No byte string begins another, so what was sent splits one way only.
std::map<std::uint32_t, std::string> TableEncoding() {
  std::map<std::uint32_t, std::string> t;
  for (std::uint32_t cp = 0x20; cp < 0x7F; ++cp) t[cp] = std::string(1, static_cast<char>(cp));
  for (std::uint32_t cp = 0xA0; cp <= 0xFF; ++cp) t[cp] = std::string(1, static_cast<char>(cp));
  t[0x2591] = "\x81\x41";
  t[0x2592] = "\x82\x42\x43";
  t[0x2593] = "\x83\x43\x44\x45";
  return t;
}

bool IsShowControl(std::uint8_t b) { return b == 7 || b == 8 || b == 10 || b == 13; }

void CheckSentUtf8(const std::string& w) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(w.data());
  for (std::size_t i = 0; i < w.size();) {
    if (IsShowControl(b[i])) {
      ++i;
      continue;
    }
    std::size_t n = tabrix::fuzz::GlyphLength(b + i, w.size() - i);
    Check(n > 0);
    i += n;
  }
}

// The byte strings of the table, looked up by their first byte.
struct TableBytes {
  std::vector<std::string> byFirst[256];

  explicit TableBytes(const std::map<std::uint32_t, std::string>& table) {
    for (const auto& entry : table) {
      byFirst[static_cast<std::uint8_t>(entry.second[0])].push_back(entry.second);
    }
  }
};

void CheckSentTable(const std::string& w, const TableBytes& table) {
  for (std::size_t i = 0; i < w.size();) {
    auto b = static_cast<std::uint8_t>(w[i]);
    if (IsShowControl(b) || b == '?') {
      ++i;
      continue;
    }
    std::size_t n = 0;
    for (const std::string& bytes : table.byFirst[b]) {
      if (w.compare(i, bytes.size(), bytes) == 0) n = bytes.size();
    }
    Check(n > 0);
    i += n;
  }
}

// The line the editor stored: up to 126 codes from 32 up, then CR LF; or
// nothing at the end of the input.
bool inputEnded = false;

std::uint16_t CheckedReadLine(RunTime& rt, TextFile& f) {
  std::uint16_t error = tabrix::runtime::ConsoleDriverReadLine(rt, f);
  Check(error == 0 && f.pos == 0 && f.end <= tabrix::runtime::kLineBufferSize);
  if (f.end == 0) {
    inputEnded = true;
    return error;
  }
  Check(f.end >= 2 && f.data[f.end - 2] == 13 && f.data[f.end - 1] == 10);
  for (std::size_t i = 0; i + 2 < f.end; ++i) Check(f.data[i] >= 32);
  return error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::map<std::uint32_t, std::string> table = TableEncoding();
  static const TableBytes tableBytes(table);
  Input in{data, size};
  std::uint8_t settings = in.Byte();

  tabrix::testing::FakeHost host;
  FakeTerminal term;
  term.kind = (settings & 1) != 0 ? tabrix::host::TerminalKind::streams
                                  : tabrix::host::TerminalKind::screen;
  if ((settings & 2) != 0) term.table = table;
  term.size.columns = in.Byte();
  term.size.rows = in.Byte();
  tabrix::runtime::Str255 prompt;
  prompt.length = in.Byte() & 63;
  for (std::size_t i = 0; i < prompt.length; ++i) prompt.chars[i] = in.Byte();

  std::string keys;
  auto endRead = [&] {
    if (!keys.empty()) term.script.push_back(FakeTerminal::Bytes(keys));
    keys.clear();
  };
  while (!in.Done()) {
    std::uint8_t b = in.Byte();
    if (b != 0xFF || in.Done()) {
      keys += static_cast<char>(b);
      continue;
    }
    std::uint8_t what = in.Byte();
    if (what == 0xFF) {
      keys += '\xFF';
      continue;
    }
    endRead();
    switch (what % 5) {
      case 0:
        term.script.push_back(FakeTerminal::Pause());
        break;
      case 1:
        term.script.push_back(FakeTerminal::Interrupt());
        break;
      case 2: {
        std::uint16_t columns = in.Byte();
        std::uint16_t rows = in.Byte();
        term.script.push_back(FakeTerminal::Resize(columns, rows));
        break;
      }
      case 3:
        term.script.push_back(FakeTerminal::Resume());
        break;
      default:
        break;  // the keys so far came in one read
    }
  }
  endRead();

  static RunTime rt;
  static std::byte programData[16];
  tabrix::runtime::StartRuntime(rt, host, programData);
  host.terminal = &term;
  inputEnded = false;
  bool broken = false;
  try {
    tabrix::runtime::StartConsole(rt);
    rt.consoleIn.transferOp = CheckedReadLine;
    // Far more lines than the input can hold: each takes at least a byte
    // or a step of the terminal.
    for (std::size_t line = 0; line <= size && !inputEnded; ++line) {
      tabrix::runtime::WriteText(rt, rt.consoleOut, prompt, 0);
      tabrix::runtime::FlushText(rt, rt.consoleOut);
      tabrix::runtime::Str255 s;
      tabrix::runtime::ReadText(rt, rt.consoleIn, s, 255);
      tabrix::runtime::ReadLineEnd(rt, rt.consoleIn);
      Check(rt.ioStatus == 0 && s.length <= tabrix::runtime::kLineMax);
    }
    Check(inputEnded);
    tabrix::runtime::StopConsole(rt);
  } catch (const tabrix::testing::ProcessEnded& e) {
    Check(e.status == tabrix::runtime::kExitInterrupted);
    broken = true;
  }
  Check(broken || term.script.empty());

  for (const std::string& w : term.writes) {
    if (term.table.empty()) {
      CheckSentUtf8(w);
    } else {
      CheckSentTable(w, tableBytes);
    }
  }
  return 0;
}
