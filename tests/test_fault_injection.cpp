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
// Below the host interface, the same runs go to a real file through the
// POSIX host: test_posix_fault_injection.cpp.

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
#include "fault_runs.hpp"
#include "runtime/run_time.hpp"
#include "table/main_flow.hpp"

namespace tabrix::table {
namespace {

using namespace fault_runs;  // NOLINT(google-build-using-namespace): the runs' vocabulary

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
std::string DifferencesFromExpected(const Reference& ref, std::size_t index, const FaultKind& kind,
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
        std::string why = DifferencesFromExpected(ref, index, kind, accepted, o);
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
// chosen one begins, the interrupt key comes, as the host's interrupt
// source would bring it: it raises the flag that the run time gave the
// host, and before the host has one the process would simply end by the
// signal.
struct BreakPoint {
  int at = -1;
  int calls = 0;
  bool delivered = false;
  std::vector<std::string> names;
};

// Counts its calls on the host's break point.
class BreakTerminal : public FakeTerminal {
 public:
  host::Host* host = nullptr;

  void Tick(const char* name);

  host::TerminalKind Open() override { return Tick("terminal open"), FakeTerminal::Open(); }
  std::optional<host::ScreenCell> CursorPosition() override {
    return Tick("cursor position"), FakeTerminal::CursorPosition();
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
  bool IsUnbufferedDevice(host::Handle handle) override {
    return Tick("per statement"), FakeHost::IsUnbufferedDevice(handle);
  }
  host::Capabilities Has() override { return Tick("capabilities"), FakeHost::Has(); }
  host::Handle Standard(host::Stream stream) override {
    return Tick("standard"), FakeHost::Standard(stream);
  }
  const char* Variable(const char* name) override {
    return Tick("variable"), FakeHost::Variable(name);
  }
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
    Tick("error line");
    FakeHost::WriteStandardOutput(data, count);
  }
  void InstallEventHandlers(host::InterruptFlag& flag, const host::DivisionFault& fault) override {
    Tick("take over events");
    FakeHost::InstallEventHandlers(flag, fault);
  }
  void RestoreEventHandlers() override {
    Tick("give back events");
    FakeHost::RestoreEventHandlers();
  }
  std::size_t StackRoom() override { return Tick("stack room"), FakeHost::StackRoom(); }
  host::Terminal* ConsoleTerminal() override {
    return Tick("console terminal"), FakeHost::ConsoleTerminal();
  }

  void Tick(const char* name) {
    bp_.names.push_back(name);
    if (bp_.calls++ != bp_.at) return;
    if (takeOvers > giveBacks && interrupt != nullptr) {
      bp_.delivered = true;
      interrupt->Raise();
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
  BreakTerminal term;
  BreakHost host(bp, term);
  term.kind = host::TerminalKind::screen;
  term.cursor = host::ScreenCell{0, 0};
  term.script.push_back(FakeTerminal::Bytes(kName + "\r" + std::to_string(kSteps) + "\r"));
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

}  // namespace
}  // namespace tabrix::table
