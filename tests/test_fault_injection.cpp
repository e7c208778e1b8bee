// The whole main flow with a fault at each operating-system call in turn.
//
// A complete run of 300 steps (a table file of many 128-byte blocks) is
// made again and again; each run fails exactly one call of the ones the
// fault-free run made, with each kind of failure the host can give. Every
// run must end as the failed call demands: its number as the exit status
// and the error line at the place of the statement whose call failed, the
// table file holding exactly the bytes the host accepted and nothing
// written after the failure, the console given back. A failed console
// write is the console's own business: the run ends normally.
//
// The interrupt key comes in turn at every call the run makes of the host
// and of its terminal, through whichever handler owns it at that moment;
// each such run is made in a child process, so that a crash is a failure
// of the run and not the end of the test.
//
// Below the host interface, the same runs go to a real file through
// PosixHost over scripted system calls: an interrupted or cut-short call
// must be continued so that the file comes out complete, and the host's
// own error codes must reach the exit status through the same path.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.hpp"
#include "host/posix_host.hpp"
#include "runtime/run_time.hpp"
#include "table/main_flow.hpp"

namespace tabrix::table {
namespace {

using testing::FakeHost;
using testing::FakeTerminal;
using testing::ProcessEnded;

constexpr int kSteps = 300;
const std::string kName = "TABLA.INC";

// The places of the main flow's statements that touch the table file, in
// the order of the file's lines.
constexpr std::uint16_t kRewriteSite = 0x00E1;
constexpr std::uint16_t kHeaderSites[] = {0x0110, 0x0139, 0x014E, 0x0163, 0x0178, 0x018D};
constexpr std::uint16_t kRowSite = 0x0230;
constexpr std::uint16_t kFooterSites[] = {0x025A, 0x026F};
constexpr std::uint16_t kCloseSite = 0x027E;

std::string ErrorLine(int number, std::uint16_t site) {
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

std::string Describe(const RunSetup& s) {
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
void Answer(FakeHost& host, FakeTerminal& term, ConsoleKind kind, const std::string& name) {
  std::string keys = name + "\r" + std::to_string(kSteps) + "\r";
  switch (kind) {
    case ConsoleKind::screen:
      term.kind = host::TerminalKind::screen;
      term.script.push_back(FakeTerminal::Bytes("\x1b[1;1R" + keys));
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
  bool interruptKeptAfterEnd = false;
  int giveBacks = 0;
};

Outcome RunOnce(const RunSetup& setup, const std::vector<FakeHost::Fault>& faults) {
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
  o.console = setup.console == ConsoleKind::standardHandles ? host.StandardText() : term.Sent();
  o.calls = host.calls;
  if (FakeHost::File* f = host.FileNamed(kName)) o.file = *f;
  o.terminalOpens = term.opens;
  o.terminalCloses = term.closes;
  o.interruptKeptAfterEnd = term.interruptTaken;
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

std::size_t NumberAfter(const std::string& call, std::size_t skip) {
  std::istringstream in(call.substr(skip));
  std::size_t handle = 0;
  std::size_t count = 0;
  in >> handle >> count;
  return count;
}

Reference MakeReference(const RunSetup& setup) {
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
    } else if (c.rfind("write 1 ", 0) == 0) {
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

// The place of the statement that wrote the byte at offset of the table.
std::uint16_t SiteOfByte(const Reference& ref, std::size_t offset) {
  std::size_t line = 0;
  while (line < ref.lineEnds.size() && ref.lineEnds[line] <= offset) ++line;
  const std::size_t header = std::size(kHeaderSites);
  if (line < header) return kHeaderSites[line];
  if (line < header + kSteps) return kRowSite;
  return kFooterSites[line - header - kSteps];
}

// ---- The kinds of failure ----------------------------------------------------

struct FaultKind {
  const char* name;
  std::uint16_t error;  // 0: no error, only fewer bytes taken
  bool half;            // half the bytes taken; otherwise none
  bool forWrites;       // only meaningful for a write
};

constexpr FaultKind kFaultKinds[] = {
    {"no room", 0, false, true},
    {"short write", 0, true, true},
    {"i/o error after half", 162, true, false},
    {"access denied", 5, false, false},
};

// Checks one run against what its fault demands; returns the differences,
// empty when the run was as expected.
std::string Judge(const Reference& ref, std::size_t index, const FaultKind& kind,
                  std::uint16_t accepted, const Outcome& o) {
  const CallInfo& call = ref.calls[index];
  std::ostringstream why;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) why << "\n    " << what;
  };

  // Common to every way out: the console was given back once, the events
  // once, and nothing was left behind.
  expect(o.terminalCloses == o.terminalOpens, "the terminal was not given back");
  expect(!o.interruptKeptAfterEnd, "the interrupt key was kept after the end");
  expect(o.giveBacks == 1, "events given back " + std::to_string(o.giveBacks) + " times");

  int status = 0;
  std::uint16_t site = 0;
  std::string file = ref.table;
  bool fileExists = true;
  bool fileClosed = true;
  std::string console = ref.run.console;
  switch (call.kind) {
    case CallInfo::create:
      status = kind.error;
      site = kRewriteSite;
      fileExists = false;
      break;
    case CallInfo::tableWrite:
    case CallInfo::finalWrite: {
      std::size_t taken = std::min<std::size_t>(accepted, call.count);
      if (kind.error != 0) {
        status = kind.error;
      } else if (taken < call.count) {
        // A disk file that takes fewer bytes is full; a device takes text
        // as it comes, and what it did not take is simply not there.
        if (ref.setup.file == TableFile::disk) status = runtime::kErrorShortWrite;
        file =
            ref.table.substr(0, call.offset + taken) + ref.table.substr(call.offset + call.count);
      }
      if (status == 0) break;
      // The bytes are handed over by the statement that stores the last of
      // them: the one that fills the block, or on a device the line's own.
      site = call.kind == CallInfo::finalWrite ? kCloseSite
                                               : SiteOfByte(ref, call.offset + call.count - 1);
      file = ref.table.substr(0, call.offset + taken);
      // Only the close's own transfer is followed by the close.
      fileClosed = call.kind == CallInfo::finalWrite;
      break;
    }
    case CallInfo::tableClose:
      status = kind.error;
      site = kCloseSite;
      break;
    case CallInfo::consoleWrite: {
      // Refused, or nothing taken: the rest of that batch is not shown;
      // some taken: the console goes on with the rest.
      std::size_t taken = std::min<std::size_t>(accepted, call.count);
      if (kind.error != 0 || taken == 0) {
        console = ref.run.console.substr(0, call.offset + taken) +
                  ref.run.console.substr(call.offset + call.count);
      }
      break;
    }
    case CallInfo::other:
      break;
  }

  expect(o.status == status,
         "status " + std::to_string(o.status) + ", expected " + std::to_string(status));
  std::string line = status == 0 ? std::string() : ErrorLine(status, site);
  expect(o.direct == line, "error line \"" + o.direct + "\", expected \"" + line + "\"");
  if (status == 0) {
    expect(o.console == console, "the console showed other text");
  } else {
    expect(o.console == ref.dialogue, "the console showed other text than the dialogue");
  }

  expect(o.file.has_value() == fileExists, fileExists ? "no table file" : "a table file");
  if (o.file && fileExists) {
    std::string bytes(o.file->bytes.begin(), o.file->bytes.end());
    expect(bytes == file, "the file holds " + std::to_string(bytes.size()) + " bytes, expected " +
                              std::to_string(file.size()) + (status == 0 ? "" : ", a prefix") +
                              " of the table");
    expect(o.file->open != fileClosed,
           fileClosed ? "the file was left open" : "the file was closed");
  }
  // Nothing reaches the table file after the failed call, but the close
  // that follows the failed last transfer.
  if (status != 0 && call.kind != CallInfo::consoleWrite) {
    const std::string table = " " + std::to_string(FakeHost::kFirstHandle);
    for (std::size_t i = index + 1; i < o.calls.size(); ++i) {
      const std::string& c = o.calls[i];
      bool touches = c.size() >= table.size() &&
                     (c.rfind("write" + table, 0) == 0 || c.rfind("close" + table, 0) == 0);
      bool allowed = call.kind == CallInfo::finalWrite && c == "close" + table;
      expect(!touches || allowed, "call " + std::to_string(i) + " after the failure: " + c);
    }
  }
  return why.str();
}

struct Tally {
  int callsFailed = 0;
  int runs = 0;
  int asExpected = 0;
  std::set<std::string> kindsOfCall;
};

TEST(FaultInjection, EveryCallOfACompleteRunFailsInTurn) {
  Tally tally;
  const RunSetup setups[] = {{ConsoleKind::screen, TableFile::disk},
                             {ConsoleKind::streams, TableFile::disk},
                             {ConsoleKind::standardHandles, TableFile::disk},
                             {ConsoleKind::screen, TableFile::device}};
  for (const RunSetup& setup : setups) {
    Reference ref = MakeReference(setup);
    // The fault-free run itself: a whole table of many blocks, a normal end.
    ASSERT_EQ(ref.run.status, 0) << Describe(setup);
    ASSERT_TRUE(ref.run.direct.empty()) << ref.run.direct;
    ASSERT_EQ(ref.lineEnds.size(), std::size(kHeaderSites) + kSteps + std::size(kFooterSites));
    ASSERT_GT(ref.table.size(), 50u * runtime::kBufferSize);
    ASSERT_EQ(ref.table.size(), ref.lineEnds.back());
    ASSERT_NE(ref.dialogue.size(), ref.run.console.size()) << "no closing lines seen";

    for (std::size_t index = 0; index < ref.calls.size(); ++index) {
      const CallInfo& call = ref.calls[index];
      bool isWrite = call.kind == CallInfo::tableWrite || call.kind == CallInfo::finalWrite ||
                     call.kind == CallInfo::consoleWrite;
      ASSERT_NE(call.kind, CallInfo::other) << "a call the test does not know: " << call.text;
      ++tally.callsFailed;
      tally.kindsOfCall.insert(call.text.substr(0, call.text.find(' ')));
      for (const FaultKind& kind : kFaultKinds) {
        if (kind.forWrites && !isWrite) continue;
        auto accepted = static_cast<std::uint16_t>(kind.half ? call.count / 2 : 0);
        Outcome o = RunOnce(setup, {{static_cast<int>(index), kind.error, accepted}});
        ++tally.runs;
        std::string why = Judge(ref, index, kind, accepted, o);
        if (why.empty()) {
          ++tally.asExpected;
        } else {
          ADD_FAILURE() << Describe(setup) << ", call " << index << " (" << call.text
                        << ") fails with " << kind.name << ":" << why;
        }
      }
    }
  }
  std::printf("[ faults   ] host calls failed: %d, runs: %d, runs as expected: %d\n",
              tally.callsFailed, tally.runs, tally.asExpected);
  RecordProperty("calls_failed", tally.callsFailed);
  RecordProperty("runs", tally.runs);
  RecordProperty("runs_as_expected", tally.asExpected);
  // Every kind of call was failed: create, write and close.
  EXPECT_EQ(tally.kindsOfCall, (std::set<std::string>{"close", "create", "write"}));
  EXPECT_EQ(tally.asExpected, tally.runs);
}

// ---- The interrupt key at every call ---------------------------------------

// Counts every call the run makes of the host and of the terminal; as the
// chosen one begins, the interrupt key comes, through whoever owns it at
// that moment, as its signal handler would: the console's break key once
// the console has taken it over, before that the run time's own handler,
// and with neither the process would simply end by the signal.
struct BreakPoint {
  int at = -1;
  int calls = 0;
  bool delivered = false;
  std::vector<std::string> names;
};

class BreakTerminal : public FakeTerminal {
 public:
  explicit BreakTerminal(BreakPoint& bp) : bp_(bp) {}
  host::Host* host = nullptr;

  void Tick(const char* name);

  host::TerminalKind Open() override { return Tick("terminal open"), FakeTerminal::Open(); }
  void TakeInterruptKey(const host::InterruptHandler& h) override {
    Tick("take interrupt key");
    FakeTerminal::TakeInterruptKey(h);
  }
  void Close() override {
    Tick("terminal close");
    FakeTerminal::Close();
  }
  host::TerminalSize Size() override { return Tick("size"), FakeTerminal::Size(); }
  unsigned TakeEvents() override { return Tick("take events"), FakeTerminal::TakeEvents(); }
  host::KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override {
    Tick("read keys");
    return FakeTerminal::ReadKeys(data, capacity, timeoutMs);
  }
  void Write(const std::uint8_t* data, std::size_t count) override {
    Tick("terminal write");
    FakeTerminal::Write(data, count);
  }
  void DiscardTypeAhead() override {
    Tick("discard");
    FakeTerminal::DiscardTypeAhead();
  }
  std::uint32_t Milliseconds() override { return Tick("clock"), FakeTerminal::Milliseconds(); }
  host::TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                              host::EncodedChar* out) override {
    Tick("encoding");
    return FakeTerminal::Encoding(codePoints, count, out);
  }

 private:
  BreakPoint& bp_;
};

class BreakHost : public FakeHost {
 public:
  BreakHost(BreakPoint& bp, BreakTerminal& term) : bp_(bp) {
    terminal = &term;
    term.host = this;
  }

  std::uint16_t Create(const char* name, host::Handle& handle) override {
    return Tick("create"), FakeHost::Create(name, handle);
  }
  std::uint16_t Write(host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    return Tick("write"), FakeHost::Write(handle, data, count, written);
  }
  std::uint16_t Read(host::Handle handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override {
    return Tick("read"), FakeHost::Read(handle, data, count, got);
  }
  std::uint16_t Close(host::Handle handle) override {
    return Tick("close"), FakeHost::Close(handle);
  }
  bool IsCharacterDevice(host::Handle handle) override {
    return Tick("is device"), FakeHost::IsCharacterDevice(handle);
  }
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
    Tick("error line");
    FakeHost::WriteStandardOutput(data, count);
  }
  void TakeOverEvents(const host::EventHandlers& h) override {
    Tick("take over events");
    FakeHost::TakeOverEvents(h);
  }
  void GiveBackEvents() override {
    Tick("give back events");
    FakeHost::GiveBackEvents();
  }
  std::size_t StackRoom() override { return Tick("stack room"), FakeHost::StackRoom(); }
  host::Terminal* ConsoleTerminal() override {
    return Tick("console terminal"), FakeHost::ConsoleTerminal();
  }

  void Tick(const char* name) {
    bp_.names.push_back(name);
    if (bp_.calls++ != bp_.at) return;
    auto* term = static_cast<BreakTerminal*>(terminal);
    if (term->interruptTaken) {
      bp_.delivered = true;
      term->handler.interruptKey(term->handler.context);
    } else if (takeOvers > giveBacks && handlers.interruptKey != nullptr) {
      bp_.delivered = true;
      handlers.interruptKey(handlers.context);  // ends the process from here
    }
  }

 private:
  BreakPoint& bp_;
};

void BreakTerminal::Tick(const char* name) { static_cast<BreakHost*>(host)->Tick(name); }

struct BreakOutcome {
  int status = -1;
  bool delivered = false;
  std::string direct;
  std::optional<std::string> file;
  int opens = 0;
  int closes = 0;
  std::string console;
  std::vector<std::string> names;
};

BreakOutcome RunWithBreak(int at) {
  BreakPoint bp;
  bp.at = at;
  BreakTerminal term(bp);
  BreakHost host(bp, term);
  term.kind = host::TerminalKind::screen;
  term.script.push_back(
      FakeTerminal::Bytes("\x1b[1;1R" + kName + "\r" + std::to_string(kSteps) + "\r"));
  BreakOutcome o;
  try {
    RunMainFlow(host);
  } catch (const ProcessEnded& e) {
    o.status = e.status;
  }
  o.delivered = bp.delivered;
  o.direct = host.DirectText();
  if (FakeHost::File* f = host.FileNamed(kName)) o.file.emplace(f->bytes.begin(), f->bytes.end());
  o.opens = term.opens;
  o.closes = term.closes;
  o.console = term.Sent();
  o.names = bp.names;
  return o;
}

// Runs the break at the call in a child process, so that a crash is seen
// as the run's outcome; returns what was wrong, empty when nothing was.
struct BreakMarks {
  int lastKeyRead;  // the last wait for a key before the table's create
  int create;       // the table file's create
  int giveBack;     // the terminal's close in the end sequence
};

std::string JudgeBreakInChild(int at, const std::string& table, const BreakMarks& marks) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(out[0]);
    ::alarm(10);  // a run that hangs ends here
    BreakOutcome o = RunWithBreak(at);
    std::ostringstream why;
    if (!o.delivered) {
      // Nobody owned the key: the real process would end by the signal.
      // The run itself must be the fault-free one.
      if (o.status != 0 || o.file != table) why << " (no owner) status " << o.status;
    } else {
      // A key that comes as the terminal is given back at the end may come
      // too late to count.
      bool late = at >= marks.giveBack && o.status == 0;
      if (o.status != 255 && !late) why << " status " << o.status << ", expected 255;";
      if (!o.direct.empty()) why << " an error line " << o.direct << ";";
      if (o.opens > o.closes) why << " the terminal was not given back;";
      // Acted on at once, or at the next key or output: never inside the
      // table, so the table file is there whole or not at all.
      if (o.file && *o.file != table) why << " a table of " << o.file->size() << " bytes;";
      if (at > marks.create && !o.file) why << " no table after its create;";
      if (at < marks.lastKeyRead && o.file) why << " a table although the count was not read;";
    }
    std::string text = why.str();
    if (!text.empty()) text = o.names.at(static_cast<std::size_t>(at)) + ":" + text;
    ssize_t ignored = ::write(out[1], text.data(), text.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    return "the run ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           ::strsignal(WTERMSIG(status)) + ")";
  }
  // The child ends with 0 after writing its verdict; anything else is a
  // crash that a sanitizer turned into an exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the run's child ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return text;
}

TEST(FaultInjection, TheInterruptKeyAtEveryCallEndsWith255) {
  BreakOutcome clean = RunWithBreak(-1);
  ASSERT_EQ(clean.status, 0);
  ASSERT_TRUE(clean.file.has_value());
  const std::string table = *clean.file;
  BreakMarks marks{-1, -1, -1};
  for (std::size_t i = 0; i < clean.names.size(); ++i) {
    int at = static_cast<int>(i);
    if (clean.names[i] == "create") marks.create = at;
    if (clean.names[i] == "read keys" && marks.create < 0) marks.lastKeyRead = at;
    if (clean.names[i] == "terminal close") marks.giveBack = at;
  }
  ASSERT_GT(marks.lastKeyRead, 0);
  ASSERT_GT(marks.create, marks.lastKeyRead);
  ASSERT_GT(marks.giveBack, marks.create);

  int runs = 0;
  int asExpected = 0;
  for (int at = 0; at < static_cast<int>(clean.names.size()); ++at) {
    ++runs;
    std::string why = JudgeBreakInChild(at, table, marks);
    if (why.empty()) {
      ++asExpected;
    } else {
      ADD_FAILURE() << "the interrupt key at call " << at << " ("
                    << clean.names[static_cast<std::size_t>(at)] << "): " << why;
    }
  }
  std::printf("[ faults   ] the interrupt key at each call: %d runs, runs as expected: %d\n", runs,
              asExpected);
  RecordProperty("break_runs", runs);
  RecordProperty("break_runs_as_expected", asExpected);
  EXPECT_EQ(asExpected, runs);
}

// ---- Below the host: PosixHost over scripted system calls ------------------

// The system calls of PosixHost: the real ones on a real file, but for the
// one call a test disturbs.
struct Disturbed {
  enum class Target { open, write, close };
  enum class Effect {
    interrupted,    // -1, EINTR, nothing done
    wouldBlock,     // -1, EAGAIN, nothing done
    cutShort,       // half the bytes written for real, their count returned
    fullAfterHalf,  // half written; the next write finds no room
    error,          // -1 with errnoValue, nothing done (a close is made first)
  };
  static inline Target target = Target::write;
  static inline Effect effect = Effect::interrupted;
  static inline int index = -1;  // of the target's calls, from 0
  static inline int errnoValue = 0;
  static inline int opens = 0;
  static inline int writes = 0;
  static inline int closes = 0;
  static inline bool noRoom = false;
  static inline std::vector<int> openFds;

  static void Reset(Target t, Effect e, int i, int err = 0) {
    target = t;
    effect = e;
    index = i;
    errnoValue = err;
    opens = writes = closes = 0;
    noRoom = false;
    openFds.clear();
  }

  static int Fail(int err) {
    errno = err;
    return -1;
  }

  static int Open(const char* path, int flags, mode_t mode) {
    int i = opens++;
    if (target == Target::open && i == index) {
      if (effect == Effect::interrupted) return Fail(EINTR);
      if (effect == Effect::error) return Fail(errnoValue);
    }
    int fd = ::open(path, flags, mode);
    if (fd >= 0) openFds.push_back(fd);
    return fd;
  }

  static ssize_t Write(int fd, const void* data, std::size_t count) {
    int i = writes++;
    if (noRoom) return Fail(ENOSPC);
    if (target == Target::write && i == index) {
      switch (effect) {
        case Effect::interrupted:
          return Fail(EINTR);
        case Effect::wouldBlock:
          return Fail(EAGAIN);
        case Effect::cutShort:
        case Effect::fullAfterHalf:
          noRoom = effect == Effect::fullAfterHalf;
          if (count > 1) return ::write(fd, data, count / 2);
          break;
        case Effect::error:
          return Fail(errnoValue);
      }
    }
    return ::write(fd, data, count);
  }

  static ssize_t Read(int fd, void* data, std::size_t count) { return ::read(fd, data, count); }

  static int Close(int fd) {
    int i = closes++;
    int r = ::close(fd);
    std::erase(openFds, fd);
    if (target == Target::close && i == index) {
      // The descriptor is released either way, as Linux does.
      if (effect == Effect::interrupted) return Fail(EINTR);
      if (effect == Effect::error) return Fail(errnoValue);
    }
    return r;
  }

  static int Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

  // Descriptors a run that ended by an error left open, as the process
  // would on its end.
  static void CloseLeftOpen() {
    for (int fd : openFds) ::close(fd);
    openFds.clear();
  }
};

constexpr host::SystemCalls kDisturbedCalls = {Disturbed::Open, Disturbed::Write, Disturbed::Read,
                                               Disturbed::Close, Disturbed::Fstat};

// The table file through PosixHost; the console and the end of the process
// stay the fake host's.
class DiskHost : public FakeHost {
 public:
  std::uint16_t Create(const char* name, host::Handle& handle) override {
    return posix_.Create(name, handle);
  }
  std::uint16_t Write(host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    if (handle <= host::kStandardError) return FakeHost::Write(handle, data, count, written);
    return posix_.Write(handle, data, count, written);
  }
  std::uint16_t Close(host::Handle handle) override { return posix_.Close(handle); }
  bool IsCharacterDevice(host::Handle handle) override {
    if (handle <= host::kStandardError) return FakeHost::IsCharacterDevice(handle);
    return posix_.IsCharacterDevice(handle);
  }

 private:
  host::PosixHost posix_{kDisturbedCalls};
};

std::optional<std::string> ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tabrix-faults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct DiskOutcome {
  int status = -1;
  std::string direct;
  std::optional<std::string> file;
  int terminalCloses = 0;
};

DiskOutcome RunOnDisk(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  DiskHost host;
  FakeTerminal term;
  Answer(host, term, ConsoleKind::screen, file.string());
  DiskOutcome o;
  try {
    RunMainFlow(host);
  } catch (const ProcessEnded& e) {
    o.status = e.status;
  }
  Disturbed::CloseLeftOpen();
  o.direct = host.DirectText();
  o.file = ReadWholeFile(file);
  o.terminalCloses = term.closes;
  return o;
}

struct SystemCallCase {
  const char* name;
  Disturbed::Target target;
  Disturbed::Effect effect;
  int errnoValue;
  int status;  // 0: the file must come out complete
};

constexpr SystemCallCase kSystemCallCases[] = {
    {"interrupted open", Disturbed::Target::open, Disturbed::Effect::interrupted, 0, 0},
    {"open: access", Disturbed::Target::open, Disturbed::Effect::error, EACCES, 5},
    {"open: no such directory", Disturbed::Target::open, Disturbed::Effect::error, ENOENT, 3},
    {"open: no descriptor", Disturbed::Target::open, Disturbed::Effect::error, EMFILE, 4},
    {"open: read-only file system", Disturbed::Target::open, Disturbed::Effect::error, EROFS, 150},
    {"interrupted write", Disturbed::Target::write, Disturbed::Effect::interrupted, 0, 0},
    {"write would block", Disturbed::Target::write, Disturbed::Effect::wouldBlock, 0, 0},
    {"write cut short", Disturbed::Target::write, Disturbed::Effect::cutShort, 0, 0},
    {"write: full after half", Disturbed::Target::write, Disturbed::Effect::fullAfterHalf, 0, 101},
    {"write: i/o error", Disturbed::Target::write, Disturbed::Effect::error, EIO, 162},
    {"write: file too big", Disturbed::Target::write, Disturbed::Effect::error, EFBIG, 101},
    {"write: broken pipe", Disturbed::Target::write, Disturbed::Effect::error, EPIPE, 160},
    {"interrupted close", Disturbed::Target::close, Disturbed::Effect::interrupted, 0, 0},
    {"close: i/o error", Disturbed::Target::close, Disturbed::Effect::error, EIO, 162},
};

TEST(FaultInjection, SystemCallsBelowTheHostOnARealFile) {
  ScratchDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  std::filesystem::path file = dir.path() / "T.INC";
  ASSERT_LT(file.string().size(), runtime::kNameSize - 1u) << "the name would be cut";

  Reference ref = MakeReference({ConsoleKind::screen, TableFile::disk});
  Disturbed::Reset(Disturbed::Target::open, Disturbed::Effect::interrupted, -1);
  DiskOutcome clean = RunOnDisk(file);
  ASSERT_EQ(clean.status, 0) << clean.direct;
  ASSERT_EQ(clean.file, ref.table);
  const int writeCalls = Disturbed::writes;
  ASSERT_EQ(writeCalls,
            static_cast<int>((ref.table.size() + runtime::kBufferSize - 1) / runtime::kBufferSize));

  int runs = 0;
  int asExpected = 0;
  for (const SystemCallCase& c : kSystemCallCases) {
    int calls = c.target == Disturbed::Target::write ? writeCalls : 1;
    for (int index = 0; index < calls; ++index) {
      Disturbed::Reset(c.target, c.effect, index, c.errnoValue);
      DiskOutcome o = RunOnDisk(file);
      ++runs;
      std::string expectedLine;
      std::optional<std::string> expectedOnDisk = ref.table;
      if (c.status != 0) {
        std::uint16_t site = kCloseSite;
        std::size_t offset = static_cast<std::size_t>(index) * runtime::kBufferSize;
        if (c.target == Disturbed::Target::open) {
          site = kRewriteSite;
          expectedOnDisk.reset();
        } else if (c.target == Disturbed::Target::write) {
          bool last = index == writeCalls - 1;
          std::size_t count = last ? ref.table.size() - offset : runtime::kBufferSize;
          if (!last) site = SiteOfByte(ref, offset + count - 1);
          std::size_t kept = c.effect == Disturbed::Effect::fullAfterHalf ? count / 2 : 0;
          expectedOnDisk = ref.table.substr(0, offset + kept);
        }
        expectedLine = ErrorLine(c.status, site);
      }
      bool ok = o.status == c.status && o.direct == expectedLine && o.file == expectedOnDisk &&
                o.terminalCloses == 1;
      if (ok) {
        ++asExpected;
      } else {
        ADD_FAILURE() << c.name << " at call " << index << ": status " << o.status << " (expected "
                      << c.status << "), error line \"" << o.direct << "\" (expected \""
                      << expectedLine << "\"), file of "
                      << (o.file ? std::to_string(o.file->size()) : std::string("none"))
                      << " bytes (expected "
                      << (expectedOnDisk ? std::to_string(expectedOnDisk->size()) : "none")
                      << "), terminal closed " << o.terminalCloses << " times";
      }
    }
  }
  std::printf("[ faults   ] system calls disturbed: %d runs, runs as expected: %d\n", runs,
              asExpected);
  RecordProperty("system_call_runs", runs);
  RecordProperty("system_call_runs_as_expected", asExpected);
  EXPECT_EQ(asExpected, runs);
}

}  // namespace
}  // namespace tabrix::table
