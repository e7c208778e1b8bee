// The wake of a wait for keys, the blocking read it breaks off, and the
// wait of the standard input when there is no console.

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

}  // namespace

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
