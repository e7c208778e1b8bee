// The wake of a wait for keys, the blocking read and write it breaks off,
// and the wait of the standard input when there is no console.

#include "host/windows/console.hpp"
#include "host/windows/console_state.hpp"

namespace tabrix::host::windows {

std::atomic<InterruptFlag*> gInterrupt{nullptr};

namespace {

// The milliseconds between two looks at a pipe that has nothing yet.
constexpr DWORD kPipeStep = 5;

HANDLE wake = nullptr;  // set: a wait for keys ends at once
// A blocking read under way, and the thread making it, so that the
// control handler can break it off.
std::atomic<bool> reading{false};
std::atomic<DWORD> reader{0};

bool TakeWake() { return WaitForSingleObject(wake, 0) == WAIT_OBJECT_0; }

// Waits in short steps, at most timeoutMs, until the pipe has bytes or is
// closed, or the wait is woken (the wake taken).
StreamWait::Ready AwaitPipe(HANDLE in, int timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD ready = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr) == 0 || ready > 0) {
      return StreamWait::Ready::input;  // input, or the read tells the end
    }
    if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs)) {
      return StreamWait::Ready::timedOut;
    }
    if (WaitForSingleObject(wake, kPipeStep) == WAIT_OBJECT_0) return StreamWait::Ready::woken;
  }
}

// The one write handed to the writing thread, and its outcome. The two
// counters order every access to it between the threads: a job is posted
// when jobsPosted moves on, and its outcome is there when jobsDone catches
// up. The threads wait for them on their addresses, which costs no call
// of the system's when the other thread is quick (a pipe with room: every
// block of a table), where an event costs one for each set and each wait.
struct WriteJob {
  HANDLE handle = nullptr;
  const std::uint8_t* data = nullptr;
  DWORD count = 0;
  DWORD written = 0;
  DWORD error = 0;
  bool ok = false;
};
WriteJob job;
std::atomic<std::uint32_t> jobsPosted{0};  // moved on by the program's thread
std::atomic<std::uint32_t> jobsDone{0};    // moved on by the writing thread
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "waited for on its address");
HANDLE writer = nullptr;
bool jobUnderWay = false;  // handed over, its end not yet seen (program's thread)

// Waits until the counter is no longer seen, or for timeoutMs.
void AwaitChange(std::atomic<std::uint32_t>& counter, std::uint32_t seen, DWORD timeoutMs) {
  WaitOnAddress(&counter, &seen, sizeof seen, timeoutMs);
}

DWORD WINAPI Writer(void*) {
  std::uint32_t taken = 0;
  for (;;) {
    while (jobsPosted.load(std::memory_order_acquire) == taken) {
      AwaitChange(jobsPosted, taken, INFINITE);
    }
    taken = jobsPosted.load(std::memory_order_acquire);
    DWORD n = 0;
    job.ok = WriteFile(job.handle, job.data, job.count, &n, nullptr) != 0;
    job.written = n;
    job.error = job.ok ? 0 : GetLastError();
    jobsDone.store(taken, std::memory_order_release);
    WakeByAddressSingle(&jobsDone);
  }
}

// Waits for the job's end, or the wake (false, the wake taken). The wake is
// looked at in short steps while the write waits (for a pipe's reader).
bool AwaitJob() {
  std::uint32_t posted = jobsPosted.load(std::memory_order_relaxed);
  for (;;) {
    std::uint32_t done = jobsDone.load(std::memory_order_acquire);
    if (done != posted) {
      AwaitChange(jobsDone, done, kPipeStep);
      done = jobsDone.load(std::memory_order_acquire);
    }
    if (done == posted) {
      jobUnderWay = false;
      return true;
    }
    if (TakeWake()) return false;
  }
}

// The console's input mode with Ctrl-C the system's, for the time of a
// write; the mode found, or 0 where there is no console of ours.
DWORD TakeCtrlCBySystem() {
  DWORD mode = 0;
  if (!console.modesTaken.load() || GetConsoleMode(console.consoleIn, &mode) == 0) return 0;
  if ((mode & ENABLE_PROCESSED_INPUT) != 0) return 0;
  SetConsoleMode(console.consoleIn, mode | ENABLE_PROCESSED_INPUT);
  return mode;
}

void GiveCtrlCBack(DWORD mode) {
  if (mode != 0 && console.modesTaken.load()) SetConsoleMode(console.consoleIn, mode);
}

}  // namespace

void StartBreakableWrites() {
  if (writer != nullptr || wake == nullptr) return;
  constexpr SIZE_T kWriterStack = SIZE_T{64} * 1024;
  writer = CreateThread(nullptr, kWriterStack, Writer, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                        nullptr);
}

WriteEnd BreakableWrite(HANDLE handle, const std::uint8_t* data, DWORD count, DWORD& written,
                        DWORD& error) {
  written = 0;
  error = 0;
  if (writer == nullptr || GetFileType(handle) == FILE_TYPE_DISK) {
    if (WriteFile(handle, data, count, &written, nullptr) != 0) return WriteEnd::done;
    error = GetLastError();
    return WriteEnd::failed;
  }
  // A write an earlier interrupt left waiting is waited for first; its
  // outcome is no one's any more.
  if (jobUnderWay && !AwaitJob()) return WriteEnd::interrupted;
  job.handle = handle;
  job.data = data;
  job.count = count;
  jobUnderWay = true;
  DWORD mode = TakeCtrlCBySystem();
  jobsPosted.fetch_add(1, std::memory_order_release);
  WakeByAddressSingle(&jobsPosted);
  bool ended = AwaitJob();
  GiveCtrlCBack(mode);
  if (!ended) {
    CancelSynchronousIo(writer);
    return WriteEnd::interrupted;
  }
  written = job.written;
  error = job.error;
  return job.ok ? WriteEnd::done : WriteEnd::failed;
}

void MakeWake() {
  if (wake == nullptr) wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

HANDLE Wake() { return wake; }

void WakeKeyWait() {
  if (wake != nullptr) SetEvent(wake);
  // A blocking read of a pipe or a file is broken off; the read may not
  // have begun when this comes, so it is tried a few times.
  for (int i = 0; i < 50 && reading.load(std::memory_order_seq_cst); ++i) {
    HANDLE thread = OpenThread(THREAD_TERMINATE, FALSE, reader.load(std::memory_order_seq_cst));
    if (thread != nullptr) {
      CancelSynchronousIo(thread);
      CloseHandle(thread);
    }
    Sleep(10);
  }
}

bool BeginBreakableRead() {
  reader.store(GetCurrentThreadId(), std::memory_order_seq_cst);
  reading.store(true, std::memory_order_seq_cst);
  return wake != nullptr && TakeWake();
}

void EndBreakableRead(bool aborted) {
  reading.store(false, std::memory_order_seq_cst);
  if (aborted) TakeWake();
}

// A pipe is waited for in short steps when the wait has a limit; a
// character device (NUL, a serial line) cannot be waited for, so a wait
// with a limit has nothing to wait for; a file's bytes are there at once.
StreamWait::Ready AwaitStandardInput(void*, int timeoutMs) {
  using Ready = StreamWait::Ready;
  if (timeoutMs < 0) return Ready::input;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  switch (GetFileType(in)) {
    case FILE_TYPE_PIPE:
      return AwaitPipe(in, timeoutMs);
    case FILE_TYPE_CHAR:
      return Ready::timedOut;
    default:
      return Ready::input;
  }
}

}  // namespace tabrix::host::windows
