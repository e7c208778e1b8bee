// The operating-system calls of a table run, as strace sees them: the table
// file takes exactly one write per full 128-byte block and one for the rest
// right before its close (a write of nothing when the table fills its last
// block); the terminal takes one write per statement of the dialogue; a
// table written to a terminal takes one write per line, and one of nothing
// at its close.
//
// Skipped, saying why, where strace is missing or cannot trace a program
// (ptrace not permitted in a container, for one).

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

constexpr std::size_t kBlock = 128;

// One traced call: write(fd, bytes, count), openat(..., path, ...) or
// close(fd), and what it returned.
struct Call {
  std::string name;
  int fd = -1;        // write and close
  std::string bytes;  // write: the data; openat: the path
  long result = -1;
};

std::optional<std::string> FindStrace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (::access(path, X_OK) == 0) return std::string(path);
  }
  return std::nullopt;
}

// Why strace cannot be used here, or empty when it can.
std::string StraceUnavailable(const std::optional<std::string>& strace) {
  if (!strace) return "strace is not installed (tools/install-deps.sh installs it)";
  std::string probe = *strace + " -qq -o /dev/null -e trace=write /bin/true >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) {
    return "strace cannot trace a program here (is ptrace permitted?)";
  }
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The string argument starting at text[at] (its opening quote), printed by
// strace -xx as \xHH for every byte. Leaves at past the closing quote.
std::optional<std::string> QuotedBytes(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string bytes;
  for (++at; at < text.size() && text[at] != '"'; at += 4) {
    if (at + 3 >= text.size() || text[at] != '\\' || text[at + 1] != 'x') return std::nullopt;
    int high = HexDigit(text[at + 2]);
    int low = HexDigit(text[at + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  if (at >= text.size()) return std::nullopt;
  ++at;
  return bytes;
}

// One line of strace -f -xx output: "PID name(arguments)  = result", the
// result aligned by blanks.
std::optional<Call> ParseLine(std::string_view line) {
  std::size_t at = line.find_first_not_of("0123456789 ");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t open = line.find('(', at);
  std::size_t equals = line.rfind(" = ");
  if (open == std::string_view::npos || equals == std::string_view::npos) return std::nullopt;
  Call call;
  call.name = std::string(line.substr(at, open - at));
  call.result = std::strtol(std::string(line.substr(equals + 3)).c_str(), nullptr, 10);
  std::size_t args = open + 1;
  if (call.name == "write" || call.name == "close") {
    call.fd = static_cast<int>(std::strtol(std::string(line.substr(args)).c_str(), nullptr, 10));
    if (call.name == "write") {
      std::size_t quote = line.find('"', args);
      if (quote == std::string_view::npos) return std::nullopt;
      auto bytes = QuotedBytes(line, quote);
      if (!bytes) return std::nullopt;
      call.bytes = *bytes;
    }
    return call;
  }
  if (call.name == "openat") {
    std::size_t quote = line.find('"', args);
    if (quote == std::string_view::npos) return std::nullopt;
    auto path = QuotedBytes(line, quote);
    if (!path) return std::nullopt;
    call.bytes = *path;
    return call;
  }
  return std::nullopt;
}

// The calls of the traced run, each write and close with the path its
// descriptor was opened with ("" for one inherited, such as 1).
struct TracedCall {
  Call call;
  std::string path;
};

std::vector<TracedCall> ReadTrace(const std::string& text) {
  std::vector<TracedCall> calls;
  std::map<int, std::string> paths;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (auto call = ParseLine(std::string_view(text).substr(start, end - start))) {
      TracedCall traced{*call, {}};
      if (call->name == "openat" && call->result >= 0) {
        paths[static_cast<int>(call->result)] = call->bytes;
        traced.path = call->bytes;
      } else if (call->name == "write" || call->name == "close") {
        auto it = paths.find(call->fd);
        if (it != paths.end()) traced.path = it->second;
        if (call->name == "close" && it != paths.end()) paths.erase(it);
      }
      calls.push_back(std::move(traced));
    }
    start = end + 1;
  }
  return calls;
}

// A table run of the real program under strace, on an 80x25 terminal.
struct TracedRun {
  ExitStatus status;
  std::optional<std::string> file;  // the table file, when it was named
  std::vector<TracedCall> calls;
  std::string screen;
};

TracedRun RunTraced(const std::string& strace, std::string_view nombre, std::string_view pasos) {
  TempDir work, traceDir;
  SessionOptions options = InDirectory(work.path());
  std::string traceFile = (traceDir / "trace.log").string();
  // strace is a program of this machine. A program under a launcher (an
  // emulator) is traced with it: each of the program's calls traced here
  // is the emulator's same call on the program's behalf.
  options.setup.program = strace;
  options.setup.arguments = {"-f",  "-qq", "-o",   traceFile, "-e", "trace=write,openat,close",
                             "-xx", "-s",  "65536"};
  for (const std::string& word : options.setup.launcher) options.setup.arguments.push_back(word);
  options.setup.launcher.clear();
  options.setup.arguments.push_back(TabrixPath());
  PtySession session(options);
  TracedRun run;
  EXPECT_TRUE(AnswerDialogue(session, nombre, pasos));
  run.status = session.WaitForExit(kExitTimeout);
  if (!nombre.empty()) run.file = ReadFile(work / nombre);
  run.calls = ReadTrace(ReadFile(traceFile).value_or(""));
  run.screen = session.Dump();
  return run;
}

class SystemCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    strace_ = FindStrace();
    if (std::string why = StraceUnavailable(strace_); !why.empty()) GTEST_SKIP() << why;
  }
  std::optional<std::string> strace_;
};

struct BlockCase {
  const char* label;
  const char* pasos;
  std::size_t size;  // of the table file
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.label; }

class TableFileWrites : public SystemCalls, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(TableFileWrites, OneWritePerBlockAndOneForTheRestAtTheClose) {
  TABRIX_NEEDS_TERMINAL();
  const BlockCase& c = GetParam();
  TracedRun run = RunTraced(*strace_, "TABLA.INC", c.pasos);
  ASSERT_TRUE(run.status.Exited(0)) << run.status << "\n" << run.screen;
  ASSERT_TRUE(run.file.has_value());
  ASSERT_EQ(run.file->size(), c.size);

  std::vector<std::size_t> writes;  // the indexes in run.calls
  std::string written;
  for (std::size_t i = 0; i < run.calls.size(); ++i) {
    const TracedCall& t = run.calls[i];
    if (t.call.name != "write" || t.path != "TABLA.INC") continue;
    writes.push_back(i);
    written += t.call.bytes;
    EXPECT_EQ(t.call.result, static_cast<long>(t.call.bytes.size())) << "write " << writes.size();
  }
  ASSERT_EQ(writes.size(), c.size / kBlock + 1) << "writes to the table file";
  for (std::size_t n = 0; n + 1 < writes.size(); ++n) {
    ASSERT_EQ(run.calls[writes[n]].call.bytes.size(), kBlock) << "write " << n << " of the file";
  }
  EXPECT_EQ(run.calls[writes.back()].call.bytes.size(), c.size % kBlock) << "the last write";
  EXPECT_TRUE(written == *run.file) << "the bytes written are not the file's";

  // The rest goes out at the close, with no other call between.
  std::size_t last = writes.back();
  ASSERT_LT(last + 1, run.calls.size());
  const TracedCall& next = run.calls[last + 1];
  EXPECT_EQ(next.call.name, "close");
  EXPECT_EQ(next.call.fd, run.calls[last].call.fd);
}

INSTANTIATE_TEST_SUITE_P(Counts, TableFileWrites,
                         ::testing::Values(BlockCase{"no_rows", "0", 271},
                                           // 96 rows fill the last block: the rest is nothing.
                                           BlockCase{"whole_blocks", "96", 3072},
                                           BlockCase{"three_hundred", "300", 9189},
                                           BlockCase{"largest", "32767", 1037735}),
                         ByLabel{});

// The terminal's writes, in order: each statement of the dialogue is one
// write. The echo of a typed answer may come in more than one, as the keys
// reach the program; together they must be the answer and its line end.
TEST_F(SystemCalls, OneTerminalWritePerStatement) {
  TABRIX_NEEDS_TERMINAL();
  TracedRun run = RunTraced(*strace_, "TABLA.INC", "300");
  ASSERT_TRUE(run.status.Exited(0)) << run.status << "\n" << run.screen;

  std::vector<std::string> terminal;
  for (const TracedCall& t : run.calls) {
    if (t.call.name == "write" && t.path == "/dev/tty") terminal.push_back(t.call.bytes);
  }
  struct Batch {
    std::string text;
    bool echo;
  };
  const std::vector<Batch> expected = {
      {"\x1b[6n", false},
      {"Elija nombre de archivo -- v\u00e1lido para DOS -- para el coseno desde 0 a PI \r\n",
       false},
      {"\u00bfNombre? --> ", false},
      {"TABLA.INC\r\n", true},
      {"Elija cuantos pasos usa \r\n", false},
      {"\u00bfPasos? --> ", false},
      {"300\r\n", true},
      {"\r\n", false},
      {" Finaliz\u00f3 el programa  TABRIX.EXE . Se cre\u00f3 el archivo: \r\n", false},
      {"        TABLA.INC\r\n", false},
  };
  std::size_t at = 0;
  for (const Batch& b : expected) {
    ASSERT_LT(at, terminal.size()) << "no write for: " << b.text;
    if (!b.echo) {
      EXPECT_EQ(terminal[at++], b.text);
      continue;
    }
    std::string echo = terminal[at++];
    while (echo.size() < b.text.size() && at < terminal.size()) echo += terminal[at++];
    EXPECT_EQ(echo, b.text);
  }
  EXPECT_EQ(at, terminal.size()) << "more writes to the terminal than statements";
}

// With no name the table goes to the standard output, here the terminal: a
// device takes each line as its own write, and the close hands over the
// rest, which is then nothing.
TEST_F(SystemCalls, TableOnATerminalOneWritePerLine) {
  TABRIX_NEEDS_TERMINAL();
  TracedRun run = RunTraced(*strace_, "", "300");
  ASSERT_TRUE(run.status.Exited(0)) << run.status << "\n" << run.screen;

  std::vector<std::string> writes;
  for (const TracedCall& t : run.calls) {
    if (t.call.name == "write" && t.call.fd == 1 && t.path.empty()) writes.push_back(t.call.bytes);
  }
  ASSERT_EQ(writes.size(), 6u + 300u + 2u + 1u) << "writes to the standard output";
  EXPECT_EQ(writes.back(), "") << "the close's transfer";
  writes.pop_back();
  std::string table;
  for (const std::string& line : writes) {
    EXPECT_EQ(line.find("\r\n"), line.size() - 2) << "not one whole line: " << line;
    table += line;
  }
  EXPECT_EQ(table.substr(0, TableHeader("300").size()), TableHeader("300"));
  EXPECT_EQ(table.substr(table.size() - TableFooter().size()), TableFooter());
}

}  // namespace
}  // namespace tabrix::e2e
