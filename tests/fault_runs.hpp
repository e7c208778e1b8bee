#pragma once
// Complete runs of the main flow on the fake host, for the fault tests: the
// answers for each kind of console, what a run leaves behind, and what the
// fault-free run shows (its table, its calls, the statement behind each
// byte of the file).

#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.hpp"
#include "table/main_flow.hpp"

namespace tabrix::table::fault_runs {

using testing::FakeHost;
using testing::FakeTerminal;
using testing::ProcessEnded;

constexpr int kSteps = 300;
inline const std::string kName = "TABLA.INC";

// The sites of the main flow's statements that touch the table file, in
// the order of the file's lines.
constexpr std::uint16_t kRewriteSite = 0x00E1;
constexpr std::uint16_t kHeaderSites[] = {0x0110, 0x0139, 0x014E, 0x0163, 0x0178, 0x018D};
constexpr std::uint16_t kRowSite = 0x0230;
constexpr std::uint16_t kFooterSites[] = {0x025A, 0x026F};
constexpr std::uint16_t kCloseSite = 0x027E;

inline std::string ErrorLine(int number, std::uint16_t site) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:%04X.\r\n", number, site);
  return line;
}

// ---- One run on the fake host -----------------------------------------------

// What the console talks to: the fake terminal as a screen or as streams,
// or no terminal, so that the console goes through the host's standard
// handles and its writes are calls that can fail.
enum class ConsoleKind { screen, streams, standardHandles };

// The table file is a disk file, written a block at a time, or a device,
// which also takes each line as its statement ends.
enum class TableFile { disk, device };

struct RunSetup {
  ConsoleKind console;
  TableFile file;
};

inline std::string Describe(const RunSetup& s) {
  std::string text;
  switch (s.console) {
    case ConsoleKind::screen:
      text = "screen";
      break;
    case ConsoleKind::streams:
      text = "streams";
      break;
    case ConsoleKind::standardHandles:
      text = "standard handles";
      break;
  }
  return text + (s.file == TableFile::device ? ", device table file" : ", disk table file");
}

// Gives the host the answers for the console kind.
inline void Answer(FakeHost& host, FakeTerminal& term, ConsoleKind kind, const std::string& name) {
  std::string keys = name + "\r" + std::to_string(kSteps) + "\r";
  switch (kind) {
    case ConsoleKind::screen:
      term.kind = host::TerminalKind::screen;
      term.cursor = host::ScreenCell{0, 0};
      term.script.push_back(FakeTerminal::Bytes(keys));
      host.terminal = &term;
      break;
    case ConsoleKind::streams:
      term.kind = host::TerminalKind::streams;
      term.script.push_back(FakeTerminal::Bytes(keys));
      host.terminal = &term;
      break;
    case ConsoleKind::standardHandles:
      host.input = name + "\r\n" + std::to_string(kSteps) + "\r\n";
      host.terminal = nullptr;
      break;
  }
}

// Whatever the run left behind.
struct Outcome {
  int status = -1;
  std::string direct;   // straight to the standard output: the error line
  std::string console;  // what the console showed
  std::vector<std::string> calls;
  std::optional<FakeHost::File> file;  // the table file, when it was created
  int terminalOpens = 0;
  int terminalCloses = 0;
  bool interruptKeptAfterEnd = false;  // the host still has the events
  int giveBacks = 0;
};

inline Outcome RunOnce(const RunSetup& setup, const std::vector<FakeHost::Fault>& faults) {
  FakeHost host;
  FakeTerminal term;
  Answer(host, term, setup.console, kName);
  if (setup.file == TableFile::device) host.deviceNames[kName] = true;
  host.faults = faults;
  Outcome o;
  try {
    RunMainFlow(host);
  } catch (const ProcessEnded& e) {
    o.status = e.status;
  }
  o.direct = host.DirectText();
  o.console = setup.console == ConsoleKind::standardHandles ? host.ErrorText() : term.Sent();
  o.calls = host.calls;
  if (FakeHost::File* f = host.FileNamed(kName)) o.file = *f;
  o.terminalOpens = term.opens;
  o.terminalCloses = term.closes;
  o.interruptKeptAfterEnd = host.takeOvers > host.giveBacks;
  o.giveBacks = host.giveBacks;
  return o;
}

// ---- What the fault-free run shows ------------------------------------------

struct CallInfo {
  enum Kind { create, tableWrite, finalWrite, tableClose, consoleWrite, other } kind = other;
  std::size_t offset = 0;  // bytes of the same channel before this write
  std::size_t count = 0;   // bytes handed over
  std::string text;
};

struct Reference {
  RunSetup setup;
  Outcome run;
  std::string table;
  std::vector<std::size_t> lineEnds;  // offset just past each line's LF
  std::vector<CallInfo> calls;
  std::string dialogue;  // the console up to the closing lines
};

inline std::size_t NumberAfter(const std::string& call, std::size_t skip) {
  std::istringstream in(call.substr(skip));
  std::size_t handle = 0;
  std::size_t count = 0;
  in >> handle >> count;
  return count;
}

inline Reference MakeReference(const RunSetup& setup) {
  Reference ref;
  ref.setup = setup;
  ref.run = RunOnce(setup, {});
  if (ref.run.file) ref.table.assign(ref.run.file->bytes.begin(), ref.run.file->bytes.end());
  for (std::size_t p = ref.table.find("\r\n"); p != std::string::npos;
       p = ref.table.find("\r\n", p + 2)) {
    ref.lineEnds.push_back(p + 2);
  }
  const std::string tableHandle = std::to_string(FakeHost::kFirstHandle);
  std::size_t tableBytes = 0;
  std::size_t consoleBytes = 0;
  for (std::size_t i = 0; i < ref.run.calls.size(); ++i) {
    const std::string& c = ref.run.calls[i];
    CallInfo info;
    info.text = c;
    if (c.rfind("create ", 0) == 0) {
      info.kind = CallInfo::create;
    } else if (c == "close " + tableHandle) {
      info.kind = CallInfo::tableClose;
    } else if (c.rfind("write " + tableHandle + " ", 0) == 0) {
      bool last = i + 1 < ref.run.calls.size() && ref.run.calls[i + 1] == "close " + tableHandle;
      info.kind = last ? CallInfo::finalWrite : CallInfo::tableWrite;
      info.count = NumberAfter(c, 6);
      info.offset = tableBytes;
      tableBytes += info.count;
    } else if (c.rfind("write 2 ", 0) == 0) {  // the standard error stands in for the screen
      info.kind = CallInfo::consoleWrite;
      info.count = NumberAfter(c, 6);
      info.offset = consoleBytes;
      consoleBytes += info.count;
    }
    ref.calls.push_back(info);
  }
  // The closing lines begin with the empty line after the step line.
  std::size_t closing = ref.run.console.find("\r\n Finaliz");
  ref.dialogue = ref.run.console.substr(0, closing);
  return ref;
}

// The site of the statement that wrote the byte at offset of the table.
inline std::uint16_t SiteOfByte(const Reference& ref, std::size_t offset) {
  std::size_t line = 0;
  while (line < ref.lineEnds.size() && ref.lineEnds[line] <= offset) ++line;
  const std::size_t header = std::size(kHeaderSites);
  if (line < header) return kHeaderSites[line];
  if (line < header + kSteps) return kRowSite;
  return kFooterSites[line - header - kSteps];
}

}  // namespace tabrix::table::fault_runs
