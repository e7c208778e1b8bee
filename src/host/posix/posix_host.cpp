#include "host/posix/posix_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "host/errno_numbers.hpp"
#include "host/posix/locale_codeset.hpp"
#include "host/processor.hpp"
#include "host/write_all.hpp"

// Where the program's image begins: the linker's name for it.
extern "C" const char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace tabrix::host::posix {

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t RealWrite(int fd, const void* data, std::size_t count) { return ::write(fd, data, count); }
ssize_t RealRead(int fd, void* data, std::size_t count) { return ::read(fd, data, count); }
int RealClose(int fd) { return ::close(fd); }
int RealFstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int RealFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

constexpr SystemCalls kRealCalls = {RealOpen, RealWrite, RealRead, RealClose, RealFstat, RealFcntl};

// What the signal handlers reach: set by InstallEventHandlers, the interrupt
// flag cleared again by RestoreEventHandlers.
InterruptFlag* gInterrupt = nullptr;

// Whether the interrupt key came while a call waited: the call was cut
// short for it, and the run-time ends the process as that key does.
bool InterruptRaised() { return gInterrupt != nullptr && gInterrupt->Raised(); }

// Waits until a non-blocking descriptor (a FIFO of the table, or one that
// another program left so) can take or give bytes again; false when the
// interrupt key came before the wait or during it. SIGINT is let in only
// while ppoll waits, so a key that came just before is not missed, and a
// key that came as the descriptor got ready is taken when the wait ends.
bool AwaitReady(int fd, short events) {
  sigset_t interrupt;
  sigset_t previous;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &previous);
  pollfd p{fd, events, 0};
  while (!InterruptRaised()) {
    if (::ppoll(&p, 1, nullptr, &previous) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return !InterruptRaised();
}

// A file's single write, for the shared loop (host/write_all.hpp).
struct FileWrite {
  const SystemCalls& calls;
  int fd;
};

WriteStep WriteOnce(void* context, const std::uint8_t* data, std::size_t count) {
  auto& file = *static_cast<FileWrite*>(context);
  ssize_t n = file.calls.write(file.fd, data, count);
  if (n >= 0) return {static_cast<std::size_t>(n), 0, false};
  // A FIFO or a device whose reader stopped reading keeps the write
  // waiting; a file on disk never does.
  if (errno == EINTR) return {0, 0, true};
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    if (!AwaitReady(file.fd, POLLOUT)) return {0, kInterruptedCall, false};
    return {0, 0, true};
  }
  // No room, a quota or a size limit: 101, with written saying what the
  // file took; a device that reports it (/dev/full) fails the same.
  return {0, ErrorNumberFor(errno), false};
}

bool InterruptedWrite(void*) { return InterruptRaised(); }

// The standard output's single write for the error line: every failure,
// a full non-blocking pipe among them, loses the rest.
WriteStep StandardOutputOnce(void*, const std::uint8_t* data, std::size_t count) {
  ssize_t n = ::write(STDOUT_FILENO, data, count);
  if (n >= 0) return {static_cast<std::size_t>(n), 0, false};
  if (errno == EINTR) return {0, 0, true};
  return {0, ErrorNumberFor(errno), false};
}

DivisionFault gDivisionFault;
bool gTaken = false;
struct sigaction gPreviousFpe, gPreviousInt, gPreviousPipe, gPreviousXfsz;

// A synchronous fault, on the program's own thread: the handler raises the
// run-time error from here and does not return.
void OnDivisionFault(int, siginfo_t* info, void*) {
  auto place = reinterpret_cast<std::uintptr_t>(info->si_addr) -
               reinterpret_cast<std::uintptr_t>(&__executable_start);
  if (gDivisionFault.handler != nullptr) gDivisionFault.handler(gDivisionFault.context, place);
  _exit(200);  // the handler never returns; this only guards a missing one
}

// The interrupt source: the flag and the wake, nothing else.
void OnInterruptKey(int) {
  int saved = errno;
  if (gInterrupt != nullptr) gInterrupt->Raise();
  NoteInterruptKey();
  WakeKeyWait();
  errno = saved;
}

void Install(int signo, void (*action)(int, siginfo_t*, void*), void (*handler)(int),
             struct sigaction& previous) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  if (action != nullptr) {
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sa.sa_sigaction = action;
  } else {
    sa.sa_handler = handler;
  }
  sigaction(signo, &sa, &previous);
}

// Whether fd is the null device itself: a character device with the null
// device's number, whatever name it was opened by. A regular file or
// another device mounted at /dev/null is not; it could hand the program
// answers, or take what a closed output must refuse.
bool IsNullDevice(int fd) {
#ifdef __linux__
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 1 &&
         minor(info.st_rdev) == 3;
#else
  (void)fd;
  return false;  // no number to know it by: the pipe stands in
#endif
}

// Something to hold a closed standard number with, at the lowest free
// number: the null device opened for reading, or failing that the read end
// of a pipe whose write end is closed. Either reads as an end at once and
// refuses every write (EBADF, 6), as the closed descriptor did. -1 when
// nothing can be opened.
int EndAndRefusal() {
  int null = ::open("/dev/null", O_RDONLY | O_NOCTTY);
  if (null >= 0) {
    if (IsNullDevice(null)) return null;
    ::close(null);
  }
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[1]);
  return ends[0];
}

// A standard descriptor the process started without is held (EndAndRefusal)
// before anything the program opens (its terminal, the wake pipe, the
// table) can take its number and be read or written as that stream.
void TakeClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int held = EndAndRefusal();
    // The lowest free number is fd, as those below it are open: held is fd
    // itself but where the system hands out numbers otherwise.
    if (held >= 0 && held != fd && ::dup2(held, fd) == fd) ::close(held);
  }
}

}  // namespace

int AboveStandardDescriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

const SystemCalls& RealSystemCalls() { return kRealCalls; }

PosixHost::PosixHost(const SystemCalls& calls) : calls_(calls) {
  TakeClosedStandardDescriptors();
  TakeLocaleCodeset();
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // The process's stack starts a little above this frame and may grow
    // down to its limit.
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    stackBottom_ = here > limit.rlim_cur ? here - limit.rlim_cur : 0;
  }
}

Capabilities PosixHost::Has() { return {kUnitPresent}; }

Handle PosixHost::Standard(Stream stream) {
  switch (stream) {
    case Stream::input:
      return HandleOf(STDIN_FILENO);
    case Stream::output:
      return HandleOf(STDOUT_FILENO);
    case Stream::error:
      break;
  }
  return HandleOf(STDERR_FILENO);
}

std::uint16_t PosixHost::Create(const char* name, Handle& handle) {
  char path[1024];
  EncodeFileName(name, path, sizeof path);
  int fd;
  for (;;) {
    // A FIFO that nobody reads keeps the open waiting until a reader
    // comes, or the interrupt key.
    fd = calls_.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EINTR) break;
    if (InterruptRaised()) return kInterruptedCall;
  }
  if (fd >= 0) fd = AboveStandardDescriptors(fd);
  if (fd < 0) return ErrorNumberFor(errno);
  // A table never goes over a disk: a block device is given back before
  // anything is written over its sectors. Character devices (a
  // programmer's serial port, /dev/null) and FIFOs stay open.
  struct stat info {};
  if (calls_.fstat(fd, &info) == 0 && S_ISBLK(info.st_mode)) {
    calls_.close(fd);
    return ErrorNumberFor(EACCES);
  }
  // A FIFO's writes wait in AwaitReady, where the interrupt key always
  // ends them, never in the write itself, which only a key that comes
  // while it waits would end.
  if (S_ISFIFO(info.st_mode)) {
    int flags = calls_.fcntl(fd, F_GETFL, 0);
    if (flags >= 0) calls_.fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  handle = HandleOf(fd);
  return 0;
}

std::uint16_t PosixHost::Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                               std::uint16_t& written) {
  FileWrite file{calls_, DescriptorOf(handle)};
  std::size_t taken = 0;
  std::uint16_t error = WriteAll({&file, WriteOnce, InterruptedWrite}, data, count, taken);
  written = static_cast<std::uint16_t>(taken);
  return error;
}

std::uint16_t PosixHost::Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                              std::uint16_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = calls_.read(DescriptorOf(handle), data, count);
    if (n >= 0) {
      got = static_cast<std::uint16_t>(n);
      return 0;
    }
    if (errno == EINTR) {
      if (InterruptRaised()) return kInterruptedCall;
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!AwaitReady(DescriptorOf(handle), POLLIN)) return kInterruptedCall;
      continue;
    }
    return ErrorNumberFor(errno);
  }
}

std::uint16_t PosixHost::Close(Handle handle) {
  // A close interrupted by a signal has released the descriptor all the
  // same on Linux; calling it again could close another file.
  if (calls_.close(DescriptorOf(handle)) < 0 && errno != EINTR) return ErrorNumberFor(errno);
  return 0;
}

bool PosixHost::IsUnbufferedDevice(Handle handle) {
  struct stat info {};
  if (calls_.fstat(DescriptorOf(handle), &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

void PosixHost::WriteStandardOutput(const std::uint8_t* data, std::size_t count) {
  // The events are given back by now: a standard output whose reader went
  // away must lose the line, not end the process by SIGPIPE before its
  // status is the error's.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  sigaction(SIGPIPE, &ignore, &previous);
  WriteAllToStandardOutput(data, count);
  sigaction(SIGPIPE, &previous, nullptr);
}

bool PosixHost::WriteAllToStandardOutput(const std::uint8_t* data, std::size_t count) {
  std::size_t taken = 0;
  return WriteAll({nullptr, StandardOutputOnce, nullptr}, data, count, taken) == 0 &&
         taken == count;
}

void PosixHost::InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault& fault) {
  gInterrupt = &interrupt;
  gDivisionFault = fault;
  Install(SIGFPE, OnDivisionFault, nullptr, gPreviousFpe);
  Install(SIGINT, nullptr, OnInterruptKey, gPreviousInt);
  // A closed pipe and a file size limit become error numbers of the write
  // that meets them instead of ending the process.
  Install(SIGPIPE, nullptr, SIG_IGN, gPreviousPipe);
  Install(SIGXFSZ, nullptr, SIG_IGN, gPreviousXfsz);
  gTaken = true;
}

void PosixHost::RestoreEventHandlers() {
  if (!gTaken) return;
  gTaken = false;
  sigaction(SIGXFSZ, &gPreviousXfsz, nullptr);
  sigaction(SIGPIPE, &gPreviousPipe, nullptr);
  sigaction(SIGINT, &gPreviousInt, nullptr);
  sigaction(SIGFPE, &gPreviousFpe, nullptr);
  gInterrupt = nullptr;  // a wait from now on is the system's own again
}

const char* PosixHost::Variable(const char* name) {
  // The first string of the name, whatever the name: 87, which no shell
  // can set, is found as any other.
  return std::getenv(name);
}

std::size_t PosixHost::StackRoom() {
  if (stackBottom_ == 0) return std::numeric_limits<std::size_t>::max();
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > stackBottom_ ? here - stackBottom_ : 0;
}

void PosixHost::EndProcess(std::uint8_t status) { _exit(status); }

Terminal* PosixHost::ConsoleTerminal() { return &terminal_; }

}  // namespace tabrix::host::posix
