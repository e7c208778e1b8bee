/*
 * Starts the program under test as a child process and observes it, on a pseudo-terminal
 * (PtySession) or over three pipes (RunWithoutTerminal). A session has two processes below the
 * test: a leader that owns the terminal, and the program, which the leader starts and reports on
 * through a pipe. PumpOnce brings in what has happened: terminal bytes go through libvterm onto a
 * screen, the leader's records update the program's state, and redirected output is collected.
 * What the program does therefore shows up in the session only while a method that pumps is
 * running, such as WaitUntil, Pump or WaitForExit.
 */
#include "pty_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tabrix::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The reason comes from errno, so nothing that could change errno may stand between the failed
// call and this one.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The session leader's reports, one fixed-size record per write, so that a
// pipe delivers each whole.
struct Report {
  enum Kind : int { started, stopped, continued, exited, signalled };
  int kind;
  // The process id for started, the signal for stopped and signalled, the exit status for exited,
  // and 0 for continued.
  int value;
};

// Repeats partial writes until the data is gone. EAGAIN comes up because the master is
// non-blocking once Start is done: the loop then waits up to 100 ms for room and tries again.
// Other errors end the write without a word to the caller.
void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// In a child after fork: everything the program inherits is set here, the
// last step before execve. Only calls that are safe after fork.
void ChildWriteError(const char* what) {
  const char* reason = std::strerror(errno);
  WriteAll(STDERR_FILENO, what, std::strlen(what));
  WriteAll(STDERR_FILENO, ": ", 2);
  WriteAll(STDERR_FILENO, reason, std::strlen(reason));
  WriteAll(STDERR_FILENO, "\r\n", 2);
}

// Ignored signals stay ignored across execve, so without this the program would inherit the
// leader's SIG_IGN. The mask is inherited too; it is cleared last, so that a signal held until
// then meets the default action.
void ResetSignals() {
  for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The upper end ~0u takes in every descriptor number from first up.
void CloseFrom(int first) { ::syscall(SYS_close_range, first, ~0u, 0); }

// Exit status 126 means that the setup failed, 127 that execve did. The directory changes first,
// so a relative program path is resolved in the new one; execve does not search PATH. The
// descriptors in closed go after the steps above them, whose messages need standard error even if
// 2 is on the list.
[[noreturn]] void ExecProgram(const ProgramSetup& setup, ExecArguments& args) {
  if (!setup.workingDirectory.empty() && ::chdir(setup.workingDirectory.c_str()) != 0) {
    ChildWriteError("chdir");
    _exit(126);
  }
  for (const Limit& l : setup.limits) {
    // Soft and hard limit alike, so an unprivileged program cannot raise its own limit again.
    rlimit r{l.value, l.value};
    if (::setrlimit(l.resource, &r) != 0) {
      ChildWriteError("setrlimit");
      _exit(126);
    }
  }
  for (int fd : setup.closed) ::close(fd);
  ::execve(args.argv[0], args.argv.data(), args.envp.data());
  ChildWriteError("execve");
  _exit(127);
}

// A descriptor made by dup2 has no close-on-exec flag, which is what lets it reach the program. A
// source of -1, from a failed copy, ends the child here with 126.
void Dup(int from, int to) {
  if (from != to && ::dup2(from, to) < 0) {
    ChildWriteError("dup2");
    _exit(126);
  }
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
void SetCloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// The length follows from the code point's size. For example 0xF3 takes the two-byte branch: 0xF3
// >> 6 is 3, giving 0xC3, and the low six bits 0x33 give 0xB3.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Clamped at 0, because poll takes a negative timeout as a wait without end. Fractions are cut
// off, so the last part of a millisecond gives 0 as well.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

ExitStatus FromWaitStatus(int status) {
  ExitStatus e;
  if (WIFEXITED(status)) {
    e.how = ExitStatus::How::exited;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.how = ExitStatus::How::signalled;
    e.signal = WTERMSIG(status);
  }
  return e;
}

}  // namespace

// Stores all strings first and takes their addresses afterwards: a growing vector moves its
// strings, and a short string keeps its characters inside itself, so earlier pointers would
// dangle. The object has to live until execve.
ExecArguments::ExecArguments(const ProgramSetup& setup) {
  strings.reserve(setup.launcher.size() + setup.arguments.size() + setup.environment.size() + 1);
  for (const auto& word : setup.launcher) strings.push_back(word);
  strings.push_back(setup.program);
  for (const auto& a : setup.arguments) strings.push_back(a);
  // The border between the two arrays. One launcher word, the program and two arguments make 4, so
  // argv points at strings 0 to 3 and envp at those from 4 on.
  std::size_t argc = strings.size();
  for (const auto& e : setup.environment) strings.push_back(e);
  // A sanitized program keeps the sanitizers' settings of the test run,
  // so that its reports land where the run looks for them.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) strings.push_back(std::string(name) + "=" + value);
  }
  for (std::size_t i = 0; i < argc; ++i) argv.push_back(strings[i].data());
  argv.push_back(nullptr);
  for (std::size_t i = argc; i < strings.size(); ++i) envp.push_back(strings[i].data());
  envp.push_back(nullptr);
}

std::string ExitStatus::Describe() const {
  switch (how) {
    case How::exited:
      return "exited with status " + std::to_string(code);
    case How::signalled:
      return std::string("ended by signal ") + std::to_string(signal) + " (" + ::strsignal(signal) +
             ")";
    // PumpOnce also sets this for a leader that vanished without a last report.
    case How::timedOut:
      break;
  }
  return "did not end in time (killed)";
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  return out << status.Describe();
}

std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(row " << p.row << ", column " << p.column << ")";
}

// An empty value counts as unset, so the error names the variable instead of turning up later as a
// failed execve.
std::string TabrixPath() {
  const char* path = std::getenv("TABRIX");
  if (path == nullptr || *path == '\0') {
    throw std::runtime_error("TABRIX is not set: it must name the program under test");
  }
  return path;
}

// Splits at white space without regard to quotes, so a single word cannot contain a blank. An
// unset variable gives no words.
std::vector<std::string> Launcher() {
  std::vector<std::string> words;
  const char* text = std::getenv("TABRIX_LAUNCHER");
  std::istringstream in(text != nullptr ? text : "");
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A complete environment, not an addition to the test's own: ExecArguments passes on only what the
// setup lists and the sanitizers' options.
std::vector<std::string> DefaultEnvironment() {
  return {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
}

// --- PtySession -------------------------------------------------------------

PtySession::PtySession(SessionOptions options)
    : options_(std::move(options)), columns_(options_.columns), rows_(options_.rows) {
  if (!kHostHasTerminal) {
    throw std::logic_error(
        "the program's host has no terminal: a test that starts it on a pseudo-terminal begins "
        "with TABRIX_NEEDS_TERMINAL()");
  }
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  // Registers this object's address with libvterm, so the session must stay where it was
  // constructed.
  vterm_output_set_callback(vt_, &PtySession::OnTerminalOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  // Paints the screen as if earlier programs had written to it. Answers to queries in those bytes
  // are dropped, or the program would receive them as typed input.
  if (!options_.screenBefore.empty()) {
    vterm_input_write(vt_, options_.screenBefore.data(), options_.screenBefore.size());
    replies_.clear();
  }
  // A constructor that throws gets no destructor call, so the processes, descriptors and terminal
  // are released here before the exception goes on.
  try {
    Start();
  } catch (...) {
    Kill();
    for (int fd : {master_, slave_, status_, outputPipe_}) {
      if (fd >= 0) ::close(fd);
    }
    vterm_free(vt_);
    throw;
  }
}

PtySession::~PtySession() {
  Kill();
  for (int fd : {master_, slave_, status_, outputPipe_}) {
    if (fd >= 0) ::close(fd);
  }
  vterm_free(vt_);
}

// Ends the program if it still runs, then collects the leader. The group is signalled first to
// reach the program's own children, then the program itself in case it has left that group. After
// ended_ no signal is sent, since the process id may belong to another process by then.
void PtySession::Kill() {
  if (program_ > 0 && !ended_) {
    ::kill(-program_, SIGKILL);
    ::kill(program_, SIGKILL);
  }
  if (leader_ > 0) {
    // The leader ends once it has seen the program end.
    auto deadline = Clock::now() + Millis(5000);
    int status = 0;
    // Polls every 2 ms instead of blocking, so that a leader that does not end is killed after 5
    // seconds.
    while (::waitpid(leader_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(leader_, SIGKILL);
        ::waitpid(leader_, &status, 0);
        break;
      }
      ::usleep(2000);
    }
    // Marks the leader as collected, so the destructor's Kill after one in WaitForExit does not
    // wait again.
    leader_ = -1;
  }
}

// Prepares the terminal and the pipes, forks the leader, and returns once the leader has reported
// the program's process id. On failure it throws and leaves the cleanup of the session's members
// to the constructor.
void PtySession::Start() {
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) Fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) Fail("grantpt/unlockpt");
  SetCloseOnExec(master_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // Set before the fork, so the program finds the right size at its first query.
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  // ptsname_r: sessions may be started from several threads at once, and
  // ptsname's one static buffer would hand one of them another's terminal.
  char slaveName[128];
  if (::ptsname_r(master_, slaveName, sizeof slaveName) != 0) Fail("ptsname_r");
  slave_ = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open the terminal");
  // Taken before the program exists, as the state to compare later settings with.
  if (::tcgetattr(slave_, &settingsAtStart_) != 0) Fail("tcgetattr");
  // These bytes wait in the terminal as type-ahead until the program reads.
  if (!options_.typedBefore.empty()) {
    WriteAll(master_, options_.typedBefore.data(), options_.typedBefore.size());
  }

  // The leader sends its records through reports, and go holds the program back until it may run.
  // In output, -1 means that standard output is not piped.
  int reports[2];
  int go[2];
  int output[2] = {-1, -1};
  if (::pipe2(reports, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) Fail("pipe");
  if (options_.output == StandardOutput::pipe && ::pipe2(output, O_CLOEXEC) != 0) Fail("pipe");
  int outputFile = -1;
  if (options_.output == StandardOutput::file) {
    outputFile =
        ::open(options_.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outputFile < 0) Fail("open " + options_.outputFile.string());
  }
  // Built before the fork: in a child of a threaded process, allocating could hang on a lock that
  // another thread held.
  ExecArguments args(options_.setup);

  leader_ = ::fork();
  if (leader_ < 0) Fail("fork");
  if (leader_ == 0) {
    // The session leader: takes the terminal, starts the program as its
    // foreground job and reports on it until it ends.
    ::close(reports[0]);
    ::close(master_);
    if (output[0] >= 0) ::close(output[0]);
    ::setsid();
    // Only a session leader without a terminal can take one, hence the setsid before it.
    if (::ioctl(slave_, TIOCSCTTY, 0) != 0) {
      ChildWriteError("TIOCSCTTY");
      _exit(126);
    }
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    // Every signal is held from the fork until the child has reset the
    // leader's dispositions, so that none sent to the program as soon as it
    // is known meets the leader's SIG_IGN.
    sigset_t all;
    sigset_t leaderMask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &leaderMask);
    pid_t child = ::fork();
    if (child == 0) {
      ResetSignals();
      ::setpgid(0, 0);
      // Waits until it is the terminal's foreground job.
      char byte;
      // Retries a read cut short by a signal; otherwise the child goes on.
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      int in = slave_;
      if (options_.input == StandardInput::devNull) in = ::open("/dev/null", O_RDONLY);
      int out = slave_;
      if (options_.output == StandardOutput::file) out = outputFile;
      if (options_.output == StandardOutput::pipe) out = output[1];
      // Copies above 2 first, so that no dup2 below overwrites a source.
      int inCopy = ::fcntl(in, F_DUPFD, 10);
      int outCopy = ::fcntl(out, F_DUPFD, 10);
      // Standard error stays on the terminal whatever the output option says.
      int errCopy = ::fcntl(slave_, F_DUPFD, 10);
      Dup(inCopy, STDIN_FILENO);
      Dup(outCopy, STDOUT_FILENO);
      Dup(errCopy, STDERR_FILENO);
      // Removes the copies, the pipes and the terminal's original descriptor, so the program
      // starts with 0, 1 and 2 alone.
      CloseFrom(3);
      ExecProgram(options_.setup, args);
    }
    sigprocmask(SIG_SETMASK, &leaderMask, nullptr);
    ::close(go[0]);
    if (outputFile >= 0) ::close(outputFile);
    if (output[1] >= 0) ::close(output[1]);
    // Without a started record the test sees the pipe hang up, and Start throws.
    if (child < 0) _exit(126);
    ::setpgid(child, child);
    ::tcsetpgrp(slave_, child);
    // Leader and child both call setpgid, so it does not matter which of them runs first. The
    // record is written before the go byte, so the process id is in the pipe before the program
    // can run.
    Report r{Report::started, static_cast<int>(child)};
    WriteAll(reports[1], reinterpret_cast<const char*>(&r), sizeof r);
    WriteAll(go[1], "g", 1);
    ::close(go[1]);
    for (;;) {
      int status = 0;
      // The two flags make waitpid return for stops and resumptions too, not just for the end.
      pid_t got = ::waitpid(child, &status, WUNTRACED | WCONTINUED);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) _exit(126);
      if (WIFSTOPPED(status)) {
        r = {Report::stopped, WSTOPSIG(status)};
      } else if (WIFCONTINUED(status)) {
        r = {Report::continued, 0};
      } else if (WIFEXITED(status)) {
        r = {Report::exited, WEXITSTATUS(status)};
      } else {
        r = {Report::signalled, WTERMSIG(status)};
      }
      WriteAll(reports[1], reinterpret_cast<const char*>(&r), sizeof r);
      // _exit skips the exit handlers and stdio buffers inherited from the test process, which
      // would otherwise run and be written a second time.
      if (r.kind == Report::exited || r.kind == Report::signalled) _exit(0);
    }
  }

  ::close(reports[1]);
  ::close(go[0]);
  ::close(go[1]);
  if (outputFile >= 0) ::close(outputFile);
  // As long as any process holds a write end, PumpOnce cannot see the end of the output; the
  // leader closes its copy as well.
  if (output[1] >= 0) ::close(output[1]);
  // slave_ stays open in the test: the settings are read through it, and on Linux reads from the
  // master fail with EIO once the last slave descriptor is closed.
  status_ = reports[0];
  outputPipe_ = output[0];
  // ReadMaster and ReadStatus read until nothing is left, and would block there otherwise.
  SetNonBlocking(master_);
  SetNonBlocking(status_);
  if (outputPipe_ >= 0) SetNonBlocking(outputPipe_);

  auto deadline = Clock::now() + Millis(5000);
  while (program_ < 0 && !ended_ && Clock::now() < deadline) PumpOnce(RemainingMs(deadline));
  if (program_ < 0) throw std::runtime_error("the session leader did not start the program");
}

// libvterm calls this with its answers to queries such as the cursor position. They are only
// gathered here, and ReadMaster decides whether they are sent.
void PtySession::OnTerminalOutput(const char* bytes, std::size_t length, void* self) {
  static_cast<PtySession*>(self)->replies_.append(bytes, length);
}

void PtySession::ReadMaster() {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    terminalOutput_.append(buffer, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
  }
  // The replies go back on the master, where the program reads them like keys. With any setting
  // but answer they are discarded, so the program waits in vain as on a terminal that does not
  // respond.
  if (!replies_.empty()) {
    if (options_.cursorReport == CursorReport::answer)
      WriteAll(master_, replies_.data(), replies_.size());
    replies_.clear();
  }
}

// Several records may be waiting, so it reads until the pipe is empty or at its end.
void PtySession::ReadStatus() {
  Report r{};
  for (;;) {
    ssize_t n = ::read(status_, &r, sizeof r);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof r)) break;
    switch (r.kind) {
      case Report::started:
        program_ = r.value;
        break;
      case Report::stopped:
        stopped_ = true;
        break;
      case Report::continued:
        stopped_ = false;
        break;
      case Report::exited:
        ended_ = true;
        stopped_ = false;
        exit_.how = ExitStatus::How::exited;
        exit_.code = r.value;
        break;
      case Report::signalled:
        ended_ = true;
        stopped_ = false;
        exit_.how = ExitStatus::How::signalled;
        exit_.signal = r.value;
        break;
      default:
        break;
    }
  }
}

// Waits up to timeoutMs for the first event, then handles whatever is ready. A closed status_ is
// -1, an entry that poll skips.
void PtySession::PumpOnce(int timeoutMs) {
  pollfd fds[3] = {{master_, POLLIN, 0}, {status_, POLLIN, 0}, {outputPipe_, POLLIN, 0}};
  nfds_t count = outputPipe_ >= 0 ? 3 : 2;
  int n = ::poll(fds, count, timeoutMs);
  if (n <= 0) return;
  if (fds[0].revents != 0) ReadMaster();
  if (fds[1].revents & POLLIN) ReadStatus();
  // A hang-up together with POLLIN means that records are still unread, so the pipe is closed on a
  // later call. After a normal end ended_ is already set, and closing is all that remains.
  if (fds[1].revents & (POLLHUP | POLLERR) && !(fds[1].revents & POLLIN)) {
    // The leader is gone without a last report: it was killed.
    if (!ended_) {
      ended_ = true;
      exit_.how = ExitStatus::How::timedOut;
    }
    ::close(status_);
    status_ = -1;
  }
  if (count == 3 && fds[2].revents != 0) {
    char buffer[4096];
    // One read per call; what does not fit in the buffer makes the next poll return at once.
    ssize_t got = ::read(outputPipe_, buffer, sizeof buffer);
    if (got > 0) {
      captured_.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      ::close(outputPipe_);
      outputPipe_ = -1;
    }
  }
}

void PtySession::Pump(Millis duration) {
  auto deadline = Clock::now() + duration;
  // The body runs before the test, so even a duration of 0 pumps once.
  do {
    PumpOnce(RemainingMs(deadline));
  } while (Clock::now() < deadline);
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The 20 ms cap gets it tested again when it depends on something that poll does not watch,
// such as a file.
bool PtySession::WaitUntil(const std::function<bool()>& done, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    PumpOnce(std::min(RemainingMs(deadline), 20));
  }
}

bool PtySession::WaitForText(std::string_view text, Millis timeout) {
  return WaitUntil([&] { return ScreenContains(text); }, timeout);
}

// The end of the program cuts the wait short and gives false, because its last record clears
// stopped_.
bool PtySession::WaitForStop(Millis timeout) {
  return WaitUntil([&] { return stopped_ || ended_; }, timeout) && stopped_;
}

void PtySession::Drain() {
  // The program has ended; what it wrote is already in the terminal and in
  // the pipe. Read until both are quiet.
  auto deadline = Clock::now() + Millis(3000);
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {outputPipe_, POLLIN, 0}};
    nfds_t count = outputPipe_ >= 0 ? 2 : 1;
    int n = ::poll(fds, count, 50);
    // Fifty milliseconds without an event count as quiet. The deadline ends the loop when some
    // other process keeps writing.
    if (n <= 0 || Clock::now() > deadline) break;
    PumpOnce(0);
  }
}

ExitStatus PtySession::WaitForExit(Millis timeout) {
  if (!WaitUntil([&] { return ended_; }, timeout)) {
    Kill();
    ended_ = true;
    exit_ = ExitStatus{};
  }
  // Needed after a normal end too: the last record can arrive before the last output has been
  // read. The leader itself is collected later, by the destructor's Kill.
  Drain();
  return exit_;
}

// Bytes written to the master count as typed, so the terminal settings apply: with ISIG set and
// VINTR at 3, a byte 3 becomes SIGINT.
void PtySession::Send(std::string_view bytes) { WriteAll(master_, bytes.data(), bytes.size()); }

void PtySession::Type(std::string_view bytes, Millis pause) {
  for (char c : bytes) {
    Send(std::string_view(&c, 1));
    // Pumping between the keys keeps the screen current and lets cursor queries be answered
    // meanwhile.
    Pump(pause);
  }
}

std::string PtySession::Line(int row) const {
  std::string line = FullLine(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string PtySession::FullLine(int row) const {
  std::string line;
  for (int col = 0; col < columns_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    // A cell that was never written holds 0 and reads as a blank. Otherwise the first character
    // may be followed by combining ones in the same cell.
    if (cell.chars[0] == 0) {
      line += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        AppendUtf8(line, cell.chars[i]);
      }
    }
    // A wide character also covers the next column, which must not add a blank of its own.
    if (cell.width == 2) ++col;
  }
  return line;
}

std::vector<std::string> PtySession::Lines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < rows_; ++row) lines.push_back(Line(row));
  return lines;
}

// Searches the untrimmed rows, because a prompt such as "Nombre? --> " ends in a blank that Line
// would remove. Text that wraps onto a second row is not found.
bool PtySession::ScreenContains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (FullLine(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Position PtySession::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

std::string PtySession::Dump() const {
  std::ostringstream out;
  out << "screen " << columns_ << "x" << rows_ << ", cursor " << Cursor() << ":\n";
  std::vector<std::string> lines = Lines();
  std::size_t used = lines.size();
  while (used > 0 && lines[used - 1].empty()) --used;
  for (std::size_t i = 0; i < used; ++i) {
    out << (i < 10 ? " " : "") << i << "|" << lines[i] << "|\n";
  }
  return out.str();
}

// Goes through the test's own slave descriptor, so it also works after the program has ended.
termios PtySession::CurrentSettings() const {
  termios t{};
  if (::tcgetattr(slave_, &t) != 0) Fail("tcgetattr");
  return t;
}

void PtySession::SetSettings(const termios& settings) {
  // TCSANOW applies the change without waiting for pending output, a wait that could hang while
  // output is suspended.
  if (::tcsetattr(slave_, TCSANOW, &settings) != 0) Fail("tcsetattr");
}

void PtySession::SuspendOutput(bool suspended) {
  // TCOOFF holds the terminal's output as Ctrl-S would, until TCOON releases it.
  if (::tcflow(slave_, suspended ? TCOOFF : TCOON) != 0) Fail("tcflow");
}

void PtySession::Signal(int signo) {
  // Reaches the program alone, not its process group.
  if (program_ > 0 && !ended_) ::kill(program_, signo);
}

void PtySession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  // The emulator changes first: the ioctl makes the kernel send SIGWINCH, and the program's redraw
  // should meet a screen of the new size.
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void PtySession::SetOpenFileLimit(rlim_t limit) {
  rlimit r{limit, limit};
  // Works on the running program. Descriptors it already has open stay open, even above the limit.
  if (::prlimit(program_, RLIMIT_NOFILE, &r, nullptr) != 0) Fail("prlimit");
}

// Gives the number that the program's next open would receive: with 0, 1, 2 and 4 in use it is 3.
// The names starting with a dot are the directory's own entries.
int PtySession::LowestFreeDescriptor() const {
  std::string dir = "/proc/" + std::to_string(program_) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) Fail("opendir " + dir);
  std::set<int> used;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] != '.') used.insert(std::atoi(e->d_name));
  }
  ::closedir(d);
  int fd = 0;
  while (used.count(fd) != 0) ++fd;
  return fd;
}

// --- Without a terminal -----------------------------------------------------

PlainResult RunWithoutTerminal(const ProgramSetup& setup, std::string_view input, Millis timeout) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    Fail("pipe");
  }
  ExecArguments args(setup);
  pid_t child = ::fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    ::setsid();  // a session of its own, which has no controlling terminal
    ResetSignals();
    int inCopy = ::fcntl(in[0], F_DUPFD, 10);
    int outCopy = ::fcntl(out[1], F_DUPFD, 10);
    int errCopy = ::fcntl(err[1], F_DUPFD, 10);
    Dup(inCopy, STDIN_FILENO);
    Dup(outCopy, STDOUT_FILENO);
    Dup(errCopy, STDERR_FILENO);
    CloseFrom(3);
    ExecProgram(setup, args);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Small enough for the pipe: the whole input goes in at once. A program
  // that ends without reading it (the usage, an answer on the command line)
  // may have closed the pipe by then: that write's failure is no signal
  // that ends the test.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  // Closing in[1] afterwards gives the program its end of input.
  WriteAll(in[1], input.data(), input.size());
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(in[1]);

  PlainResult result;
  auto deadline = Clock::now() + timeout;
  int open[2] = {out[0], err[0]};
  std::string* sinks[2] = {&result.output, &result.errors};
  bool timedOut = false;
  // Both streams are read in one loop, since a program blocked on a full error pipe would never
  // finish its output. A finished stream becomes -1, which poll skips, and the loop ends when both
  // are.
  while (open[0] >= 0 || open[1] >= 0) {
    if (Clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    pollfd fds[2] = {{open[0], POLLIN, 0}, {open[1], POLLIN, 0}};
    if (::poll(fds, 2, std::min(RemainingMs(deadline), 50)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (open[i] < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(open[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(open[i]);
        open[i] = -1;
      }
    }
  }
  for (int fd : open) {
    if (fd >= 0) ::close(fd);
  }
  int status = 0;
  if (!timedOut) {
    // Both pipes are closed: the program has ended, or passed its ends on.
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        timedOut = true;
        break;
      }
      ::usleep(2000);
    }
  }
  // setsid made the child the leader of a group with its own process id, so the first kill also
  // reaches children that stayed in that group. Output read so far is still returned.
  if (timedOut) {
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    result.status = ExitStatus{};
    return result;
  }
  result.status = FromWaitStatus(status);
  return result;
}

// --- Terminal settings ------------------------------------------------------

bool SameSettings(const termios& a, const termios& b) {
  // Compared field by field, since a comparison of the raw structures would include padding bytes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeSettings(const termios& t) {
  std::ostringstream out;
  // The int conversions print control characters as numbers, so a VINTR of Ctrl-C shows as 3.
  out << std::hex << "iflag=0x" << t.c_iflag << " oflag=0x" << t.c_oflag << " cflag=0x" << t.c_cflag
      << " lflag=0x" << t.c_lflag << std::dec << " (ICANON " << ((t.c_lflag & ICANON) != 0)
      << ", ECHO " << ((t.c_lflag & ECHO) != 0) << ", ISIG " << ((t.c_lflag & ISIG) != 0)
      << ", ICRNL " << ((t.c_iflag & ICRNL) != 0) << ", OPOST " << ((t.c_oflag & OPOST) != 0)
      << ") VMIN=" << int{t.c_cc[VMIN]} << " VTIME=" << int{t.c_cc[VTIME]}
      << " VINTR=" << int{t.c_cc[VINTR]} << " VSUSP=" << int{t.c_cc[VSUSP]};
  return out.str();
}

}  // namespace tabrix::e2e
