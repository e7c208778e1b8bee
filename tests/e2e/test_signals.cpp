// Signals at random moments, on a real terminal: during the dialogue, and
// in the middle of a long table written into a FIFO, whose reader holds the
// program wherever it likes by not reading.
//
//   SIGINT            the break key: 255; a table under way is finished
//                     first, unless the program waits in a write to the FIFO,
//                     which the key ends: the FIFO then has a part of it
//   SIGTERM, SIGHUP,
//   SIGQUIT, SIGUSR1  the terminal given back, then the end by that signal
//   SIGTSTP, SIGCONT  stopped with the terminal given back; raw mode again
//                     after the continue, and the run completes
//   SIGWINCH          the run goes on and completes
//
// Every wait has a deadline, so a run that hangs is killed and fails; and
// after every run the terminal's settings must be those it had before.
//
//   TABRIX_SIGNAL_ROUNDS  rounds of every case, each at new moments (3)
//   TABRIX_SIGNAL_SEED    the seed of the moments
//   TABRIX_SIGNAL_JOBS    runs at once (4)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

using Clock = std::chrono::steady_clock;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoul(v, nullptr, 10);
}

enum class Action { interrupt, terminate, hangUp, quit, stopContinue, resize };

struct ActionInfo {
  Action action;
  const char* name;
  int signo;  // the signal that ends the run, 0 when it does not
};

constexpr ActionInfo kActions[] = {
    {Action::interrupt, "SIGINT", 0},   {Action::terminate, "SIGTERM", SIGTERM},
    {Action::hangUp, "SIGHUP", SIGHUP}, {Action::quit, "SIGQUIT", SIGQUIT},
    {Action::quit, "SIGUSR1", SIGUSR1}, {Action::stopContinue, "SIGTSTP+SIGCONT", 0},
    {Action::resize, "SIGWINCH", 0},
};

enum class Moment { startUp, namePrompt, midName, stepPrompt, midSteps, tableHeld, tableFlowing };

const char* Describe(Moment m) {
  switch (m) {
    case Moment::startUp:
      return "while the program starts";
    case Moment::namePrompt:
      return "at the name prompt";
    case Moment::midName:
      return "in the middle of the name";
    case Moment::stepPrompt:
      return "at the step prompt";
    case Moment::midSteps:
      return "in the middle of the count";
    case Moment::tableHeld:
      return "with the table held";
    case Moment::tableFlowing:
      return "while the table flows";
  }
  return "?";
}

constexpr Millis kWait{10000};
constexpr Millis kRawWait{3000};
// A run ends well within this; one that does not has hung.
constexpr Millis kRunEnd{10000};
constexpr const char* kTableSteps = "32767";

// ---- The run --------------------------------------------------------------------

struct Verdict {
  std::string failures;  // empty: as documented
  void Check(bool ok, const std::string& what) {
    if (!ok) failures += "\n    " + what;
  }
};

bool OutputShows(PtySession& s, std::size_t from, std::string_view text) {
  return s.WaitUntil([&] { return s.TerminalOutput().find(text, from) != std::string::npos; },
                     kWait);
}

bool RawMode(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

// The FIFO's reading end, with what it has read.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& bytes() const { return bytes_; }
  bool ended() const { return ended_; }

  // Reads for at most waitMs; the end counts only once a writer has been
  // there and gone.
  void ReadSome(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return;
    char buffer[65536];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) bytes_.append(buffer, static_cast<std::size_t>(n));
    if (n == 0 && (p.revents & POLLHUP) != 0) ended_ = true;
  }

  // Bytes the writer has put in the pipe and no one has read.
  int Waiting() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }
  int Capacity() const { return ::fcntl(fd_, F_GETPIPE_SZ); }

 private:
  int fd_;
  std::string bytes_;
  bool ended_ = false;
};

// Reads, keeping the session pumped, until done() or the deadline.
bool ReadUntil(PtySession& s, Reader& r, const std::function<bool()>& done, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    r.ReadSome(5);
    s.Pump(Millis(0));
  }
  return true;
}

struct SignalRun {
  Moment moment;
  ActionInfo action;
  std::uint64_t seed;
};

std::string Title(const SignalRun& run) {
  return std::string(run.action.name) + " " + Describe(run.moment) + " (seed " +
         std::to_string(run.seed) + ")";
}

// Sends the action's signal(s); for a stop, also checks the stopped state
// and continues the program. False when the run cannot go on as it should:
// it is then cut short.
bool Act(PtySession& s, const SignalRun& run, std::mt19937_64& rng, Verdict& v) {
  switch (run.action.action) {
    case Action::interrupt:
      s.Signal(SIGINT);
      break;
    case Action::terminate:
    case Action::hangUp:
    case Action::quit:
      s.Signal(run.action.signo);
      break;
    case Action::stopContinue: {
      s.Signal(SIGTSTP);
      if (!s.WaitForStop(kWait)) {
        v.Check(false, "the program did not stop");
        return false;
      }
      termios t = s.CurrentSettings();
      v.Check(SameSettings(t, s.SettingsAtStart()),
              "while stopped the terminal is not given back: " + DescribeSettings(t));
      s.Pump(Millis(std::uniform_int_distribution<int>(0, 40)(rng)));
      s.Signal(SIGCONT);
      if (!s.WaitUntil([&] { return !s.Stopped(); }, kWait)) {
        v.Check(false, "the program did not go on");
        return false;
      }
      // Keys typed before raw mode is back would meet the terminal's own
      // line editing.
      if (!s.WaitUntil([&] { return !s.Running() || RawMode(s.CurrentSettings()); }, kRawWait)) {
        v.Check(false, "raw mode did not come back: " + DescribeSettings(s.CurrentSettings()));
        return false;
      }
      break;
    }
    case Action::resize: {
      // Sometimes the kernel's own signal of a new size, sometimes a burst.
      int times = std::uniform_int_distribution<int>(1, 20)(rng);
      for (int i = 0; i < times; ++i) {
        if (i % 2 == 0) {
          s.Signal(SIGWINCH);
        } else {
          s.Resize(std::uniform_int_distribution<int>(40, 140)(rng),
                   std::uniform_int_distribution<int>(10, 50)(rng));
        }
        s.Pump(Millis(std::uniform_int_distribution<int>(0, 3)(rng)));
      }
      break;
    }
  }
  return true;
}

void CheckEnd(PtySession& s, const SignalRun& run, const ExitStatus& status, bool completes,
              Verdict& v) {
  v.Check(status.how != ExitStatus::How::timedOut, "the program hung: killed at the deadline");
  if (run.moment == Moment::startUp && run.action.action == Action::interrupt) {
    // Before the program has taken the interrupt over, it ends by it.
    v.Check(status.Exited(255) || status.Signalled(SIGINT), "ended: " + status.Describe());
  } else if (run.action.signo != 0) {
    v.Check(status.Signalled(run.action.signo), "ended: " + status.Describe());
  } else if (run.action.action == Action::interrupt) {
    v.Check(status.Exited(255), "ended: " + status.Describe() + ", expected status 255");
  } else if (completes) {
    v.Check(status.Exited(0), "ended: " + status.Describe() + ", expected status 0");
  }
  termios after = s.CurrentSettings();
  v.Check(SameSettings(after, s.SettingsAtStart()),
          "the terminal is not given back: " + DescribeSettings(after));
}

// Whether the session's process has become the program under test: its
// executable is the program's file. Under a launcher (an emulator) the
// process is the program's from the exec of the launcher on, and its command
// line is the launcher's words and the program's path: the executable alone
// would not tell, since the harness may be run by the same emulator, and the
// session's process before its exec is then the emulator too.
// Looked at closely, so that what follows can still fall into the first
// steps of the start-up.
bool RunsTheProgram(const PtySession& s) {
  const std::string proc = "/proc/" + std::to_string(s.ProgramId());
  std::vector<std::string> launcher = Launcher();
  std::error_code e;
  const std::filesystem::path program = std::filesystem::canonical(TabrixPath(), e);
  std::string commandLine;
  for (const std::string& word : launcher) commandLine += word + '\0';
  commandLine += TabrixPath() + '\0';
  auto deadline = Clock::now() + kWait;
  while (Clock::now() < deadline) {
    if (launcher.empty()) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(proc + "/exe", ignored) == program) return true;
    } else if (ReadFile(proc + "/cmdline") == commandLine) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return false;
}

// A signal during the dialogue; a run that goes on then types the rest of
// it and must make the five-step table.
Verdict DuringDialogue(const SignalRun& run) {
  Verdict v;
  std::mt19937_64 rng(run.seed);
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.setup.limits.push_back({RLIMIT_CORE, 0});
  PtySession s(options);
  bool goesOn = run.action.signo == 0 && run.action.action != Action::interrupt;
  if (run.moment == Moment::startUp) {
    // Anywhere from the program's first instruction to its first wait for
    // a key. Before the exec the process is still the harness's, whose
    // session leader ignores SIGHUP until the child has set its signals
    // back: a signal there would say nothing of the program.
    if (!RunsTheProgram(s)) {
      v.Check(false, "the program was not started");
      return v;
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    if (!Act(s, run, rng, v)) {
      s.WaitForExit(Millis(0));
      return v;
    }
    if (goesOn) {
      v.Check(OutputShows(s, 0, kNamePrompt), "no name prompt");
      s.Send("TABLA.INC\r 5\r");
    }
  } else if (!OutputShows(s, 0, kNamePrompt)) {
    v.Check(false, "no name prompt");
    return v;
  }
  // What is typed before the signal, and what after.
  std::string before;
  std::string after;
  switch (run.moment) {
    case Moment::namePrompt:
      after = "TABLA.INC\r 5\r";
      break;
    case Moment::midName:
      before = "TAB";
      after = "LA.INC\r 5\r";
      break;
    case Moment::stepPrompt:
    case Moment::midSteps:
      before = "TABLA.INC\r";
      after = " 5\r";
      break;
    default:
      break;
  }
  std::size_t from = s.TerminalOutput().size();
  s.Send(before);
  if (run.moment == Moment::stepPrompt || run.moment == Moment::midSteps) {
    if (!OutputShows(s, from, kStepsPrompt)) {
      v.Check(false, "no step prompt");
      return v;
    }
    if (run.moment == Moment::midSteps) {
      // A leading blank: the count is read past it.
      s.Send(" ");
      after = "5\r";
    }
  }
  if (run.moment != Moment::startUp) {
    s.Pump(Millis(std::uniform_int_distribution<int>(0, 80)(rng)));
    if (!Act(s, run, rng, v)) {
      s.WaitForExit(Millis(0));
      return v;
    }
    if (goesOn && s.Running()) s.Send(after);
  }
  ExitStatus status = s.WaitForExit(kRunEnd);
  CheckEnd(s, run, status, goesOn, v);
  std::optional<std::string> file = ReadFile(dir / "TABLA.INC");
  if (goesOn) {
    v.Check(file == FiveStepTable(), "the table is not the five-step table");
  } else {
    v.Check(!file, "a table file was made");
  }
  if (!v.failures.empty()) v.failures += "\n" + s.Dump();
  return v;
}

// A signal in the middle of a table of 32767 steps written into a FIFO.
Verdict DuringTable(const SignalRun& run, const std::string& reference) {
  Verdict v;
  std::mt19937_64 rng(run.seed);
  TempDir dir;
  std::filesystem::path fifo = dir / "fifo";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    v.Check(false, "no FIFO");
    return v;
  }
  SessionOptions options = InDirectory(dir.path());
  options.setup.limits.push_back({RLIMIT_CORE, 0});
  PtySession s(options);
  ::testing::AssertionResult answered = AnswerDialogue(s, "fifo", kTableSteps);
  if (!answered) {
    v.Check(false, answered.message());
    return v;
  }
  Reader reader(fifo);
  if (!reader.ok()) {
    v.Check(false, "the FIFO cannot be read");
    return v;
  }
  // The signal lands somewhere in the first 60% of the table.
  std::size_t at = std::uniform_int_distribution<std::size_t>(0, reference.size() * 6 / 10)(rng);
  v.Check(ReadUntil(
              s, reader, [&] { return reader.bytes().size() >= at || reader.ended(); }, kWait),
          "the table did not come");
  if (run.moment == Moment::tableHeld) {
    // Not reading any more: the program fills the pipe and waits in a write,
    // which it does once the pipe stays full.
    int full = reader.Capacity() - 4096;
    int last = -1;
    v.Check(s.WaitUntil(
                [&] {
                  int now = reader.Waiting();
                  bool still = now >= full && now == last;
                  last = now;
                  s.Pump(Millis(20));
                  return still;
                },
                kWait),
            "the program did not fill the pipe");
  }
  v.Check(s.Running(), "the program ended before the signal");
  if (!Act(s, run, rng, v)) {
    s.WaitForExit(Millis(0));
    return v;
  }
  v.Check(ReadUntil(
              s, reader, [&] { return reader.ended(); }, kRunEnd),
          "the table's writer did not go away");
  ExitStatus status = s.WaitForExit(kRunEnd);
  bool ends = run.action.signo != 0;
  CheckEnd(s, run, status, !ends, v);
  const std::string& got = reader.bytes();
  // Held, the program waits in a write, which the interrupt key ends; the
  // table flowing, the key may find it in a write or between two.
  bool interrupt = run.action.action == Action::interrupt;
  bool cut = run.moment == Moment::tableHeld ||
             (run.moment == Moment::tableFlowing && got.size() < reference.size());
  if (ends || (interrupt && cut)) {
    v.Check(got.size() < reference.size() && reference.compare(0, got.size(), got) == 0,
            "the FIFO got " + std::to_string(got.size()) +
                " bytes, not a part of the table's beginning");
  } else {
    v.Check(got == reference, "the FIFO got " + std::to_string(got.size()) +
                                  " bytes, not the table of " + std::to_string(reference.size()));
  }
  if (run.action.action == Action::interrupt) {
    const std::string& out = s.TerminalOutput();
    v.Check(out.size() >= 4 && out.compare(out.size() - 4, 4, "^C\r\n") == 0,
            "the terminal does not end with ^C");
  }
  if (!v.failures.empty()) v.failures += "\n" + s.Dump();
  return v;
}

TEST(Signals, AtRandomMomentsAsDocumented) {
  TABRIX_NEEDS_TERMINAL();
  const unsigned long rounds = EnvNumber("TABRIX_SIGNAL_ROUNDS", 3);
  const std::uint64_t seed = EnvNumber("TABRIX_SIGNAL_SEED", 1812);
  const unsigned long jobs = std::max(1ul, EnvNumber("TABRIX_SIGNAL_JOBS", 4));

  TempDir refDir;
  ProgramSetup setup;
  setup.workingDirectory = refDir.path();
  PlainResult ref =
      RunWithoutTerminal(setup, std::string("REF.INC\n") + kTableSteps + "\n", kExitTimeout);
  ASSERT_TRUE(ref.status.Exited(0)) << ref.status;
  std::string reference = ReadFile(refDir / "REF.INC").value_or("");
  ASSERT_GT(reference.size(), 1000000u);

  std::vector<SignalRun> runs;
  for (unsigned long round = 0; round < rounds; ++round) {
    for (Moment m : {Moment::startUp, Moment::namePrompt, Moment::midName, Moment::stepPrompt,
                     Moment::midSteps, Moment::tableHeld, Moment::tableFlowing}) {
      for (const ActionInfo& a : kActions) {
        runs.push_back({m, a, seed + runs.size()});
      }
    }
  }
  std::vector<Verdict> verdicts(runs.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < runs.size(); i = next++) {
      try {
        bool table = runs[i].moment == Moment::tableHeld || runs[i].moment == Moment::tableFlowing;
        verdicts[i] = table ? DuringTable(runs[i], reference) : DuringDialogue(runs[i]);
      } catch (const std::exception& e) {
        verdicts[i].Check(false, std::string("the run could not be made: ") + e.what());
      }
    }
  };
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (unsigned long j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  int failures = 0;
  std::map<std::string, int> bySignal;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ++bySignal[runs[i].action.name];
    if (verdicts[i].failures.empty()) continue;
    ++failures;
    ADD_FAILURE() << Title(runs[i]) << ":" << verdicts[i].failures;
  }
  std::string counts;
  for (const auto& [name, count] : bySignal) counts += " " + name + ":" + std::to_string(count);
  std::printf(
      "[ signals  ] runs: %zu, failures: %d, seed %llu, %lu at once, %.1f s; by signal:%s\n",
      runs.size(), failures, static_cast<unsigned long long>(seed), jobs, seconds, counts.c_str());
  RecordProperty("runs", static_cast<int>(runs.size()));
  RecordProperty("failures", failures);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tabrix::e2e
