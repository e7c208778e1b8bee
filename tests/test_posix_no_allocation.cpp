// Every record of the program is static: from its first prompt to its end
// it takes nothing from the heap. This test program counts every
// allocation (allocation_count.hpp), runs the main flow from the first
// line of the dialogue to the end of the process and reads the count:
// once on the fake host of the unit tests, with the fake's own bookkeeping
// left out of the count, and once on the real POSIX host in a
// pseudo-terminal, where everything down to the system calls is counted.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_count.hpp"
#include "fake_host.hpp"
#include "host/posix/posix_host.hpp"
#include "host/processor.hpp"
#include "table/main_flow.hpp"

// ---- The counter -------------------------------------------------------------

namespace {

long gStart = 0;      // the count when the run passed its start-up
bool gArmed = false;  // counting: the run is past its start-up

void StartCounting() {
  gStart = tabrix::allocation::Count();
  gArmed = true;
}

long StopCounting() {
  if (!gArmed) return 0;
  gArmed = false;
  return tabrix::allocation::Count() - gStart;
}

}  // namespace

namespace tabrix {
namespace {

using testing::FakeHost;
using testing::FakeTerminal;
using testing::ProcessEnded;

// ---- The counter counts --------------------------------------------------------

// Without this the other tests could pass on a counter that sees nothing.
TEST(AllocationCounter, SeesEachWayOfTakingMemory) {
  static void* volatile sink = nullptr;
  struct Case {
    const char* label;
    void (*allocate)();
  };
  const Case cases[] = {
      {"malloc",
       [] {
         sink = std::malloc(24);
         std::free(sink);
       }},
      {"calloc",
       [] {
         sink = std::calloc(3, 8);
         std::free(sink);
       }},
      {"realloc",
       [] {
         sink = std::realloc(nullptr, 24);
         std::free(sink);
       }},
      {"posix_memalign",
       [] {
         void* p = nullptr;
         if (posix_memalign(&p, 64, 24) == 0) sink = p;
         std::free(sink);
       }},
      {"operator new",
       [] {
         int* p = new int(5);
         sink = p;
         delete p;
       }},
      {"operator new[]",
       [] {
         char* p = new char[40];
         sink = p;
         delete[] p;
       }},
      {"aligned new",
       [] {
         struct alignas(64) Wide {
           char c[64];
         };
         Wide* p = new Wide{};
         sink = p;
         delete p;
       }},
      {"a string",
       [] {
         std::string s(100, 'x');
         sink = s.data();
       }},
      {"inside the C library",
       [] {
         sink = strdup("tabrix");
         std::free(sink);
       }},
  };
  for (const Case& c : cases) {
    StartCounting();
    c.allocate();
    EXPECT_GE(StopCounting(), 1) << c.label;
  }
  StartCounting();
  sink = nullptr;
  EXPECT_EQ(StopCounting(), 0) << "nothing was allocated, and nothing counted";
}

// ---- Counting a run ------------------------------------------------------------

// Whether the calls into the host and terminal that the count wraps are the
// test's own (the fakes, which record in containers) or the program's.
enum class InnerCalls { counted, excluded };

class Exclusion {
 public:
  explicit Exclusion(InnerCalls inner) : active_(inner == InnerCalls::excluded) {
    if (active_) allocation::Hold();
  }
  ~Exclusion() {
    if (active_) allocation::Release();
  }
  Exclusion(const Exclusion&) = delete;
  Exclusion& operator=(const Exclusion&) = delete;

 private:
  bool active_;
};

// What a run leaves for the test: whether the count began and what it came to.
struct Tally {
  bool started = false;
  long allocations = 0;
};

// The first line of the dialogue, as the console shows it in UTF-8.
constexpr std::string_view kFirstLine = "Elija nombre de archivo";

// Hands every call on to the terminal and starts the count when the first
// line of the dialogue goes out: everything before it is start-up.
class CountingTerminal final : public host::Terminal {
 public:
  CountingTerminal(InnerCalls mode, Tally& tally) : mode_(mode), tally_(tally) {}
  void Wrap(host::Terminal* inner) { inner_ = inner; }

  host::TerminalKind Open() override {
    Exclusion e(mode_);
    return inner_->Open();
  }
  std::optional<host::ScreenCell> CursorPosition() override {
    Exclusion e(mode_);
    return inner_->CursorPosition();
  }
  void Close() override {
    Exclusion e(mode_);
    inner_->Close();
  }
  host::TerminalSize Size() override {
    Exclusion e(mode_);
    return inner_->Size();
  }
  unsigned TakeEvents() override {
    Exclusion e(mode_);
    return inner_->TakeEvents();
  }
  host::KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override {
    Exclusion e(mode_);
    return inner_->ReadKeys(data, capacity, timeoutMs);
  }
  void Write(const std::uint8_t* data, std::size_t count) override {
    std::string_view bytes(reinterpret_cast<const char*>(data), count);
    if (!tally_.started && bytes.find(kFirstLine) != std::string_view::npos) {
      tally_.started = true;
      StartCounting();
    }
    Exclusion e(mode_);
    inner_->Write(data, count);
  }
  void DiscardTypeAhead() override {
    Exclusion e(mode_);
    inner_->DiscardTypeAhead();
  }
  std::uint32_t Milliseconds() override {
    Exclusion e(mode_);
    return inner_->Milliseconds();
  }
  host::TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                              host::EncodedChar* out) override {
    Exclusion e(mode_);
    return inner_->Encoding(codePoints, count, out);
  }

 private:
  InnerCalls mode_;
  Tally& tally_;
  host::Terminal* inner_ = nullptr;
};

// Hands every call on to the host; the end of the process ends the count
// and, given a descriptor, writes the tally to it first.
class CountingHost final : public host::Host {
 public:
  CountingHost(host::Host& inner, InnerCalls mode, int reportFd = -1)
      : inner_(inner), mode_(mode), reportFd_(reportFd), terminal_(mode, tally_) {}

  const Tally& tally() const { return tally_; }

  std::uint16_t Create(const char* name, host::Handle& handle) override {
    Exclusion e(mode_);
    return inner_.Create(name, handle);
  }
  host::Capabilities Has() override {
    Exclusion e(mode_);
    return inner_.Has();
  }
  host::Handle Standard(host::Stream stream) override {
    Exclusion e(mode_);
    return inner_.Standard(stream);
  }
  std::uint16_t Write(host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    Exclusion e(mode_);
    return inner_.Write(handle, data, count, written);
  }
  std::uint16_t Read(host::Handle handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override {
    Exclusion e(mode_);
    return inner_.Read(handle, data, count, got);
  }
  std::uint16_t Close(host::Handle handle) override {
    Exclusion e(mode_);
    return inner_.Close(handle);
  }
  bool IsUnbufferedDevice(host::Handle handle) override {
    Exclusion e(mode_);
    return inner_.IsUnbufferedDevice(handle);
  }
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
    Exclusion e(mode_);
    inner_.WriteStandardOutput(data, count);
  }
  void InstallEventHandlers(host::InterruptFlag& interrupt,
                            const host::DivisionFault& fault) override {
    Exclusion e(mode_);
    inner_.InstallEventHandlers(interrupt, fault);
  }
  void RestoreEventHandlers() override {
    Exclusion e(mode_);
    inner_.RestoreEventHandlers();
  }
  const char* Variable(const char* name) override {
    Exclusion e(mode_);
    return inner_.Variable(name);
  }
  std::size_t StackRoom() override {
    Exclusion e(mode_);
    return inner_.StackRoom();
  }
  [[noreturn]] void EndProcess(std::uint8_t status) override {
    tally_.allocations = StopCounting();
    if (reportFd_ >= 0 && ::write(reportFd_, &tally_, sizeof tally_) < 0) {
      // The parent then reads no tally, and says so.
    }
    inner_.EndProcess(status);
    __builtin_unreachable();  // the host's end does not return
  }
  host::Terminal* ConsoleTerminal() override {
    host::Terminal* inner = inner_.ConsoleTerminal();
    if (inner == nullptr) return nullptr;
    terminal_.Wrap(inner);
    return &terminal_;
  }

 private:
  host::Host& inner_;
  InnerCalls mode_;
  int reportFd_;
  Tally tally_;
  CountingTerminal terminal_;
};

constexpr std::string_view kFooter =
    "; *** Fin de la tabla de cosenos ***\r\n; --------------------------------------------\r\n";

std::size_t Rows(std::string_view table) {
  std::size_t rows = 0;
  for (std::size_t at = table.find("Retlw"); at != std::string_view::npos;
       at = table.find("Retlw", at + 1)) {
    ++rows;
  }
  return rows;
}

bool EndsWithFooter(std::string_view table) {
  return table.size() >= kFooter.size() && table.substr(table.size() - kFooter.size()) == kFooter;
}

// ---- On the fake host -----------------------------------------------------------

struct FakeRunCase {
  const char* label;
  const char* arithmetic;  // the environment's "87=" string
  const char* nombreKeys;  // typed at the first prompt
  const char* pasosKeys;   // typed at the second; "": the input ends; null: the break key
  int status;
  const char* tableName;  // the file that must hold the table; "" standard output; null none
  std::size_t rows;
};

void PrintTo(const FakeRunCase& c, std::ostream* out) { *out << c.label; }

class NoAllocationOnFakeHost : public ::testing::TestWithParam<FakeRunCase> {};

TEST_P(NoAllocationOnFakeHost, FromTheFirstPromptToTheEnd) {
  const FakeRunCase& c = GetParam();
  FakeTerminal terminal;
  terminal.cursor = host::ScreenCell{0, 2};
  terminal.script.push_back(FakeTerminal::Bytes(c.nombreKeys));
  if (c.pasosKeys == nullptr) {
    terminal.script.push_back(FakeTerminal::Interrupt());
  } else if (*c.pasosKeys != '\0') {
    terminal.script.push_back(FakeTerminal::Bytes(c.pasosKeys));
  }
  FakeHost fake;
  fake.terminal = &terminal;
  fake.environment = {c.arithmetic};
  CountingHost host(fake, InnerCalls::excluded);

  int status = -1;
  try {
    table::RunMainFlow(host);
  } catch (const ProcessEnded& e) {
    status = e.status;
  }
  StopCounting();

  ASSERT_TRUE(host.tally().started) << "the first line of the dialogue never went out";
  EXPECT_EQ(host.tally().allocations, 0) << "heap allocations after start-up";
  EXPECT_EQ(status, c.status);
  if (c.tableName != nullptr) {
    std::string table;
    if (*c.tableName == '\0') {
      table = fake.StandardText();
    } else if (const FakeHost::File* f = fake.FileNamed(c.tableName)) {
      table.assign(f->bytes.begin(), f->bytes.end());
    }
    EXPECT_EQ(Rows(table), c.rows);
    EXPECT_TRUE(EndsWithFooter(table)) << "the table was not completed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoAllocationOnFakeHost,
    ::testing::Values(
        FakeRunCase{"unit_table_file", "87=Y", "TABLA.INC\r", "300\r", 0, "TABLA.INC", 300},
        FakeRunCase{"software_table_file", "87=N", "TABLA.INC\r", "300\r", 0, "TABLA.INC", 300},
        // The table on the standard output, a device: one transfer per line.
        FakeRunCase{"table_on_standard_output", "87=N", "\r", "40\r", 0, "", 40},
        // Two characters erased one by one; then a line erased whole (Ctrl-A).
        FakeRunCase{"edited_answers", "87=Y", "XY\b\bT.INC\r", "9\00112\r", 0, "T.INC", 12},
        FakeRunCase{"input_ends_after_the_name", "87=Y", "T.INC\r", "", 0, "T.INC", 0},
        FakeRunCase{"invalid_count", "87=Y", "T.INC\r", "x\r", 106, nullptr, 0},
        // Where there is no unit, 87=Y still gets the software arithmetic.
        FakeRunCase{"one_step_unit", "87=Y", "T.INC\r", "1\r", host::kUnitPresent ? 207 : 200,
                    nullptr, 0},
        FakeRunCase{"one_step_software", "87=N", "T.INC\r", "1\r", 200, nullptr, 0},
        FakeRunCase{"break_key", "87=Y", "T.INC\r", nullptr, 255, nullptr, 0}),
    [](const ::testing::TestParamInfo<FakeRunCase>& p) { return std::string(p.param.label); });

// ---- On the real host, in a pseudo-terminal ----------------------------------------

struct TerminalRun {
  int waitStatus = -1;
  bool timedOut = false;
  bool reported = false;
  Tally tally;
  std::string screen;  // everything the program wrote to the terminal
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// In the child: the real program's host, wrapped, in dir.
[[noreturn]] void RunProgram(const std::filesystem::path& dir, const char* arithmetic,
                             int reportFd) {
  if (::chdir(dir.c_str()) != 0) _exit(126);
  ::setenv("87", arithmetic, 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("TERM", "xterm", 1);
  host::posix::PosixHost posix;
  CountingHost host(posix, InnerCalls::counted, reportFd);
  table::RunMainFlow(host);
}

// Runs the program on a new pseudo-terminal that answers the cursor report
// at once, types the name and Enter at the first prompt and the keys given
// at the second, and waits for the end.
TerminalRun RunOnTerminal(const std::filesystem::path& dir, const char* arithmetic,
                          std::string_view nombre, std::string_view pasosKeys) {
  TerminalRun run;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return run;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    ::close(report[0]);
    RunProgram(dir, arithmetic, report[1]);
  }
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return run;
  }

  enum { kAwaitQuery, kAwaitName, kAwaitSteps, kTyped } phase = kAwaitQuery;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every descriptor of the terminal is closed: the program ended
    run.screen.append(buffer, static_cast<std::size_t>(n));
    if (phase == kAwaitQuery && run.screen.find("\x1b[6n") != std::string::npos) {
      WriteAll(master, "\x1b[1;1R");
      phase = kAwaitName;
    }
    if (phase == kAwaitName && run.screen.find("Nombre? --> ") != std::string::npos) {
      WriteAll(master, std::string(nombre) + "\r");
      phase = kAwaitSteps;
    }
    if (phase == kAwaitSteps && run.screen.find("Pasos? --> ") != std::string::npos) {
      WriteAll(master, pasosKeys);
      phase = kTyped;
    }
  }
  ::waitpid(child, &run.waitStatus, 0);
  ::close(master);
  run.reported =
      ::read(report[0], &run.tally, sizeof run.tally) == static_cast<ssize_t>(sizeof run.tally);
  ::close(report[0]);
  return run;
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tabrix-allocation-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct TerminalRunCase {
  const char* label;
  const char* arithmetic;  // the value of the variable 87
  const char* nombre;
  const char* pasosKeys;
  int status;
  std::size_t rows;  // of the table file, when the name is not empty and the status 0
};

void PrintTo(const TerminalRunCase& c, std::ostream* out) { *out << c.label; }

class NoAllocationOnTerminal : public ::testing::TestWithParam<TerminalRunCase> {};

TEST_P(NoAllocationOnTerminal, FromTheFirstPromptToTheEnd) {
  const TerminalRunCase& c = GetParam();
  ScratchDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  TerminalRun run = RunOnTerminal(dir.path(), c.arithmetic, c.nombre, c.pasosKeys);

  ASSERT_FALSE(run.timedOut) << "the program did not end; it showed:\n" << run.screen;
  ASSERT_TRUE(WIFEXITED(run.waitStatus)) << "wait status " << run.waitStatus << "\n" << run.screen;
  EXPECT_EQ(WEXITSTATUS(run.waitStatus), c.status) << run.screen;
  ASSERT_TRUE(run.reported) << "the program ended without reaching the end sequence";
  ASSERT_TRUE(run.tally.started) << "the first line of the dialogue never went out";
  EXPECT_EQ(run.tally.allocations, 0) << "heap allocations after start-up";
  if (c.status == 0 && *c.nombre != '\0') {
    std::string table;
    if (auto text = std::ifstream(dir.path() / c.nombre, std::ios::binary)) {
      table.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(Rows(table), c.rows);
    EXPECT_TRUE(EndsWithFooter(table)) << "the table was not completed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoAllocationOnTerminal,
    ::testing::Values(TerminalRunCase{"unit_table_file", "Y", "TABLA.INC", "300\r", 0, 300},
                      TerminalRunCase{"software_table_file", "N", "TABLA.INC", "300\r", 0, 300},
                      TerminalRunCase{"table_on_the_terminal", "Y", "", "20\r", 0, 0},
                      TerminalRunCase{"invalid_count", "Y", "T.INC", "x\r", 106, 0},
                      TerminalRunCase{"break_key", "Y", "T.INC", "\x03", 255, 0}),
    [](const ::testing::TestParamInfo<TerminalRunCase>& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace tabrix
