#include "host/posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/characters.hpp"
#include "host/cursor_report.hpp"
#include "host/errno_numbers.hpp"
#include "host/posix/locale_codeset.hpp"
#include "host/posix/posix_host.hpp"
#include "host/write_all.hpp"

namespace tabrix::host::posix {

namespace {

// The signals whose default action ends the process, with or without a
// core, besides the real-time ones (SIGRTMIN to SIGRTMAX, known only as the
// program runs), SIGKILL, which nothing can catch, and the host's own:
// SIGINT, the interrupt key, and SIGFPE, the division fault, which end the
// process through the end sequence. Each gives the terminal back first.
constexpr int kEndSignals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

bool EndsTheProcess(int signo) {
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) return true;
  return std::ranges::any_of(kEndSignals, [signo](int s) { return s == signo; });
}

// Everything the signal handlers reach. One terminal per process.
struct TerminalState {
  bool open = false;
  bool screen = false;
  bool ownDescriptor = false;  // fd was opened here (/dev/tty)
  int inFd = -1;
  int outFd = -1;
  int wake[2] = {-1, -1};
  termios saved{};
  termios raw{};
  volatile sig_atomic_t rawWanted = 0;  // the handlers may put raw mode back
  // The cursor report's wait, and the keys that came during it.
  CursorReply reply;
  // Bytes that were waiting when raw mode began, still to be read; their
  // LF is Enter when the normal mode had ICRNL on.
  std::size_t typedBefore = 0;
  bool lfWasCr = false;
  // What each ending signal had before, by number; taken[signo] when its
  // handler here replaced it.
  struct sigaction previousEnd[NSIG] {};
  bool taken[NSIG] = {};
  stack_t previousAltStack{};
  bool altStackSet = false;
  struct sigaction previousStop {};
  struct sigaction previousContinue {};
  struct sigaction previousResize {};
  struct sigaction stopAction {};
  std::atomic<unsigned> events{0};
  // Whether the interrupt key came, the time the text still to be shown
  // after it may take, and whether the terminal took nothing within it.
  volatile sig_atomic_t interruptKeyCame = 0;
  std::uint32_t breakDeadline = 0;
  bool breakDeadlineSet = false;
  bool outputStuck = false;
};
static_assert(std::atomic<unsigned>::is_always_lock_free, "set from signal handlers");

TerminalState state;

// How long the terminal may keep the text after the interrupt key waiting,
// all of it together, before it is dropped: the program ends well within a
// second of the key even on a terminal whose output is suspended.
constexpr std::int32_t kBreakWriteMs = 250;

// The stack the ending signals' handlers run on: a fault of an overflowed
// stack still gives the terminal back. Static, so nothing is allocated.
alignas(16) std::uint8_t altStack[64 * 1024];

// Ends a wait for keys; what woke it, the waiter asks of the interrupt
// flag and of TakeEvents.
void Wake() {
  std::uint8_t one = 1;
  if (state.wake[1] >= 0 && ::write(state.wake[1], &one, 1) < 0) {
    // A full pipe already holds a wake.
  }
}

void SetModes(const termios& modes) {
  if (state.screen) tcsetattr(state.inFd, TCSANOW, &modes);
}

void OnResize(int) {
  int saved = errno;
  state.events.fetch_or(kTerminalResized);
  Wake();
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  if (state.rawWanted != 0) SetModes(state.raw);
  state.events.fetch_or(kTerminalResumed);
  Wake();
  errno = saved;
}

void Unblock(int signo) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Gives the terminal its settings back and takes the signal's default
// action: for a stop signal the process stops here and goes on after
// SIGCONT.
void RaiseWithDefault(int signo) {
  if (state.rawWanted != 0) SetModes(state.saved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  Unblock(signo);
  raise(signo);
}

void OnStop(int signo) {
  int saved = errno;
  RaiseWithDefault(signo);
  sigaction(signo, &state.stopAction, nullptr);
  if (state.rawWanted != 0) SetModes(state.raw);
  state.events.fetch_or(kTerminalResumed);
  Wake();
  errno = saved;
}

void OnEnd(int signo) {
  RaiseWithDefault(signo);
  _exit(128 + signo);  // only if the signal's default did not end the process
}

struct sigaction Action(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  return sa;
}

// The signals whose handlers change the terminal's modes, held off while
// Open and Close change them.
sigset_t ModeSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s = 1; s < NSIG; ++s) {
    if (EndsTheProcess(s)) sigaddset(&set, s);
  }
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

termios RawModes(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VINTR] = 3;  // Ctrl-C: the break key
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
#ifdef VSTATUS
  raw.c_cc[VSTATUS] = _POSIX_VDISABLE;
#endif
  raw.c_cc[VLNEXT] = _POSIX_VDISABLE;
#ifdef VDISCARD
  raw.c_cc[VDISCARD] = _POSIX_VDISABLE;
#endif
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void InstallModeHandlers() {
  stack_t alt{};
  alt.ss_sp = altStack;
  alt.ss_size = sizeof altStack;
  state.altStackSet = sigaltstack(&alt, &state.previousAltStack) == 0;
  // A signal the process was started with ignored (SIGHUP under nohup), or
  // that the host ignores (a closed pipe, a file size limit), stays ignored.
  for (int s = 1; s < NSIG; ++s) {
    state.taken[s] = false;
    if (!EndsTheProcess(s) || sigaction(s, nullptr, &state.previousEnd[s]) != 0 ||
        ((state.previousEnd[s].sa_flags & SA_SIGINFO) == 0 &&
         state.previousEnd[s].sa_handler == SIG_IGN)) {
      continue;
    }
    struct sigaction sa = Action(OnEnd);
    sa.sa_flags |= SA_ONSTACK;
    state.taken[s] = sigaction(s, &sa, nullptr) == 0;
  }
  state.stopAction = Action(OnStop);
  sigaction(SIGTSTP, &state.stopAction, &state.previousStop);
  struct sigaction cont = Action(OnContinue);
  sigaction(SIGCONT, &cont, &state.previousContinue);
  struct sigaction resize = Action(OnResize);
  sigaction(SIGWINCH, &resize, &state.previousResize);
}

void RestoreModeHandlers() {
  sigaction(SIGWINCH, &state.previousResize, nullptr);
  sigaction(SIGCONT, &state.previousContinue, nullptr);
  sigaction(SIGTSTP, &state.previousStop, nullptr);
  for (int s = 1; s < NSIG; ++s) {
    if (state.taken[s]) sigaction(s, &state.previousEnd[s], nullptr);
    state.taken[s] = false;
  }
  if (state.altStackSet) sigaltstack(&state.previousAltStack, nullptr);
  state.altStackSet = false;
}

// Reads keys from the terminal. Among the bytes that were waiting when raw
// mode began, an LF is the Enter that the normal mode turned into one.
ssize_t ReadInput(std::uint8_t* data, std::size_t capacity) {
  ssize_t n = ::read(state.inFd, data, capacity);
  if (n <= 0 || state.typedBefore == 0) return n;
  std::size_t before = std::min(state.typedBefore, static_cast<std::size_t>(n));
  if (state.lfWasCr) {
    for (std::size_t i = 0; i < before; ++i) {
      if (data[i] == kLineFeed) data[i] = kCarriageReturn;
    }
  }
  state.typedBefore -= before;
  return n;
}

// The wait for the cursor report reads the terminal only: a wake stays in
// its pipe for the next wait for keys.
std::ptrdiff_t ReadForReply(void*, std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  pollfd p{state.inFd, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return 0;  // the time left is counted again
  if (ready <= 0 || (p.revents & POLLIN) == 0) return -1;
  ssize_t n = ReadInput(data, capacity);
  return n > 0 ? n : -1;
}

// Empties the wake pipe; true when it held a wake.
bool TakeWake() {
  std::uint8_t bytes[16];
  bool woken = false;
  while (::read(state.wake[0], bytes, sizeof bytes) > 0) woken = true;
  return woken;
}

// The wait of the standard input when there is no terminal: the input and
// the wake pipe, as a terminal's keys are waited for.
StreamWait::Ready AwaitStandardInput(void*, int timeoutMs) {
  using Ready = StreamWait::Ready;
  pollfd p[2] = {{state.inFd, POLLIN, 0}, {state.wake[0], POLLIN, 0}};
  int ready = ::poll(p, state.wake[0] >= 0 ? nfds_t{2} : nfds_t{1}, timeoutMs);
  if (ready < 0) return errno == EINTR ? Ready::woken : Ready::input;  // input: the read tells
  if (ready == 0) return Ready::timedOut;
  if ((p[1].revents & POLLIN) != 0 && TakeWake()) return Ready::woken;
  return Ready::input;
}

std::uint32_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

// Waits until the terminal takes text again (its descriptor is
// non-blocking, so no write waits in the system). A terminal whose output
// is suspended takes nothing until it is resumed: without the interrupt
// key the wait is as long as that; once the key has come, every wait of
// the text still to be shown (the rest of a prompt, the ^C) shares
// kBreakWriteMs, so that the program still ends. SIGINT is let in only
// while ppoll waits, so a key that comes as the wait begins ends it. False
// when the terminal took nothing by then: the rest is dropped, and the
// modes are given back without waiting for the output to drain.
bool AwaitTerminalRoom() {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  pollfd p{state.outFd, POLLOUT, 0};
  bool ready = false;
  for (;;) {
    timespec limit{};
    timespec* wait = nullptr;
    if (state.interruptKeyCame != 0) {
      if (!state.breakDeadlineSet) {
        state.breakDeadline = NowMs() + kBreakWriteMs;
        state.breakDeadlineSet = true;
      }
      auto left = static_cast<std::int32_t>(state.breakDeadline - NowMs());
      if (left <= 0) break;
      limit.tv_sec = left / 1000;
      limit.tv_nsec = static_cast<long>(left % 1000) * 1000000L;
      wait = &limit;
    }
    int r = ::ppoll(&p, 1, wait, &previous);
    if (r == 0) break;
    if (r > 0 || errno != EINTR) {
      ready = true;  // room, or a failure the write will tell
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (!ready) state.outputStuck = true;
  return ready;
}

// The terminal's single write, for the shared loop (host/write_all.hpp).
// The console has no use for an error: the text that cannot be shown is
// dropped.
WriteStep WriteTerminalOnce(void*, const std::uint8_t* data, std::size_t count) {
  ssize_t n = ::write(state.outFd, data, count);
  if (n >= 0) return {static_cast<std::size_t>(n), 0, false};
  if (errno == EINTR) return {0, 0, true};
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    if (AwaitTerminalRoom()) return {0, 0, true};
    return {0, kInterruptedCall, false};
  }
  return {0, ErrorNumberFor(errno), false};
}

}  // namespace

PosixTerminal::PosixTerminal(Host& host) { streams_.Bind(host, {nullptr, AwaitStandardInput}); }

TerminalKind PosixTerminal::Open() {
  if (state.open) return state.screen ? TerminalKind::screen : TerminalKind::streams;
  sigset_t block = ModeSignals();
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &block, &previousMask);

  int fd;
  do {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  fd = AboveStandardDescriptors(fd);
  state.screen = fd >= 0 && tcgetattr(fd, &state.saved) == 0;
  if (state.screen) {
    state.inFd = state.outFd = fd;
    state.ownDescriptor = true;
  } else {
    if (fd >= 0) ::close(fd);
    // The streams terminal writes to the standard error: the standard
    // output carries only the table and the error line.
    state.inFd = STDIN_FILENO;
    state.outFd = -1;
    state.ownDescriptor = false;
  }
  if (pipe2(state.wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    for (int& end : state.wake) end = AboveStandardDescriptors(end);
  }
  if (state.wake[0] < 0 || state.wake[1] < 0) {
    for (int& end : state.wake) {
      if (end >= 0) ::close(end);
      end = -1;
    }
  }
  state.events.store(0);
  if (state.screen) {
    state.raw = RawModes(state.saved);
    InstallModeHandlers();
    state.rawWanted = 1;
    tcsetattr(state.inFd, TCSADRAIN, &state.raw);
    int waiting = 0;
    state.typedBefore = ioctl(state.inFd, FIONREAD, &waiting) == 0 && waiting > 0
                            ? static_cast<std::size_t>(waiting)
                            : 0;
    state.lfWasCr = (state.saved.c_iflag & ICRNL) != 0;
  }
  state.reply.Discard();
  state.open = true;
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
  return state.screen ? TerminalKind::screen : TerminalKind::streams;
}

void PosixTerminal::Close() {
  if (!state.open) return;
  sigset_t block = ModeSignals();
  sigset_t previousMask;
  sigprocmask(SIG_BLOCK, &block, &previousMask);
  if (state.screen) {
    state.rawWanted = 0;
    // A terminal that took nothing after the key would keep a drain
    // waiting for ever.
    tcsetattr(state.inFd, state.outputStuck ? TCSANOW : TCSADRAIN, &state.saved);
    RestoreModeHandlers();
  }
  if (state.ownDescriptor) ::close(state.inFd);
  for (int& fd : state.wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  state.inFd = state.outFd = -1;
  state.interruptKeyCame = 0;
  state.breakDeadlineSet = false;
  state.outputStuck = false;
  state.open = false;
  // Signals that came meanwhile now meet what was there before.
  sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

TerminalSize PosixTerminal::Size() {
  winsize ws{};
  if (!state.screen || ioctl(state.outFd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

unsigned PosixTerminal::TakeEvents() { return state.events.exchange(0); }

KeyRead PosixTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  if (!state.screen) return streams_.ReadKeys(data, capacity, timeoutMs);
  KeyRead r;
  r.count = state.reply.TakeHeld(data, capacity);
  if (r.count > 0) return r;
  pollfd p[2] = {{state.inFd, POLLIN, 0}, {state.wake[0], POLLIN, 0}};
  int ready = ::poll(p, state.wake[0] >= 0 ? nfds_t{2} : nfds_t{1}, timeoutMs);
  if (ready < 0) {
    r.ended = errno != EINTR && errno != EAGAIN;
    return r;
  }
  if (ready == 0) {
    r.timedOut = true;
    return r;
  }
  if ((p[1].revents & POLLIN) != 0) {
    TakeWake();
    return r;  // woken: the interrupt flag and TakeEvents say why
  }
  if ((p[0].revents & POLLNVAL) != 0) {
    r.ended = true;
    return r;
  }
  ssize_t n = ReadInput(data, capacity);
  if (n > 0) {
    r.count = static_cast<std::size_t>(n);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    r.ended = true;  // the end of the input, or a terminal that hung up
  }
  return r;
}

std::optional<ScreenCell> PosixTerminal::CursorPosition() {
  if (!state.screen) return std::nullopt;
  return state.reply.Ask(*this, {nullptr, ReadForReply}, kCursorReplyWaitMs);
}

void WakeKeyWait() { Wake(); }

void NoteInterruptKey() { state.interruptKeyCame = 1; }

void PosixTerminal::Write(const std::uint8_t* data, std::size_t count) {
  if (!state.screen) {
    streams_.Write(data, count);
    return;
  }
  if (count == 0) return;
  std::size_t written = 0;
  WriteAll({nullptr, WriteTerminalOnce, nullptr}, data, count, written);
}

void PosixTerminal::DiscardTypeAhead() {
  state.reply.Discard();
  state.typedBefore = 0;
  if (state.screen) tcflush(state.inFd, TCIFLUSH);
}

std::uint32_t PosixTerminal::Milliseconds() { return NowMs(); }

TextEncoding PosixTerminal::Encoding(const std::uint32_t* codePoints, std::size_t count,
                                     EncodedChar* out) {
  if (LocaleIsUtf8()) return TextEncoding::utf8;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = EncodedChar{};
    std::uint8_t utf8[kMaxUtf8Bytes];
    char bytes[16];
    std::size_t length = EncodeCharacter(utf8, EncodeUtf8(codePoints[i], utf8), bytes);
    if (length == 0 || length > sizeof out[i].bytes) continue;
    out[i].length = static_cast<std::uint8_t>(length);
    std::memcpy(out[i].bytes, bytes, length);
  }
  return TextEncoding::table;
}

}  // namespace tabrix::host::posix
