#include "host/windows/windows_host.hpp"

#include <cstring>
#include <limits>

#include "host/processor.hpp"
#include "host/windows/utf16.hpp"
#include "host/write_all.hpp"

namespace tabrix::host::windows {

namespace {

struct ErrorMapping {
  DWORD code;
  std::uint16_t number;
};

// Windows' codes below 19 are the system's own numbers for the same
// failures, and 19 to 31 its device errors 150 to 162 in the same order
// (write-protected disk, unknown unit, drive not ready, ... general
// failure). The rest map onto the nearest one: a name that is malformed or
// too long is "path not found" (3), sharing and existing-file refusals are
// "access denied" (5), a full disk or file the "disk full" of a write (101),
// a closed pipe (any of its three codes) the device write fault (160), and
// whatever is left "general failure" (162).
// One code a line, in the order of the codes.
// clang-format off
constexpr ErrorMapping kWin32Errors[] = {
    {ERROR_SHARING_VIOLATION, 5},
    {ERROR_LOCK_VIOLATION, 5},
    {ERROR_HANDLE_DISK_FULL, 101},
    {ERROR_NOT_SUPPORTED, 5},
    {ERROR_BAD_NETPATH, 3},
    {ERROR_DEV_NOT_EXIST, 152},
    {ERROR_BAD_NET_NAME, 3},
    {ERROR_FILE_EXISTS, 5},
    {ERROR_CANNOT_MAKE, 5},
    {ERROR_INVALID_PARAMETER, 3},
    {ERROR_BROKEN_PIPE, 160},
    {ERROR_DISK_FULL, 101},
    {ERROR_INVALID_NAME, 3},
    {ERROR_BAD_PATHNAME, 3},
    {ERROR_ALREADY_EXISTS, 5},
    {ERROR_FILENAME_EXCED_RANGE, 3},
    {ERROR_FILE_TOO_LARGE, 101},
    {ERROR_NO_DATA, 160},
    {ERROR_PIPE_NOT_CONNECTED, 160},
    {ERROR_DIRECTORY, 3},
    {ERROR_NOACCESS, 5},
    {ERROR_NO_UNICODE_TRANSLATION, 3},
    {ERROR_IO_DEVICE, 162},
    {ERROR_NOT_ENOUGH_QUOTA, 8},
    {ERROR_CANT_ACCESS_FILE, 5},
};
// clang-format on
constexpr DWORD kFirstDeviceCode = ERROR_WRITE_PROTECT;  // 19
constexpr DWORD kLastDeviceCode = ERROR_GEN_FAILURE;     // 31
constexpr std::uint16_t kFirstDeviceNumber = 150;
constexpr std::uint16_t kGeneralFailure = 162;

// A Win32 handle crosses the seam as its bits and comes back as the same
// pointer.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
HANDLE ToWin32(Handle h) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(h)); }
Handle FromWin32(HANDLE h) { return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(h)); }

// A name of the file system, converted; far longer than any name the
// run-time hands over.
constexpr std::size_t kWideName = 1024;
wchar_t wideName[kWideName];

// The values Variable has handed out, each kept for the whole run.
constexpr std::size_t kVariableStorage = std::size_t{64} * 1024;
char variableStorage[kVariableStorage];
std::size_t variableUsed = 0;

// The lowest part of the stack's reservation is its guard: the room
// reported stops above it.
constexpr std::size_t kStackGuard = std::size_t{16} * 1024;

// What the handlers reach; set by InstallEventHandlers.
DivisionFault gFault;
PVOID gExceptionHandler = nullptr;
bool gTaken = false;
UINT gPreviousErrorMode = 0;

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_INT_OVERFLOW) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  auto image = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  auto place = reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress) - image;
  if (gFault.handler != nullptr) gFault.handler(gFault.context, place);
  ExitProcess(200);  // the handler never returns; this only guards a missing one
}

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (InterruptFlag* flag = gInterrupt.load(std::memory_order_acquire)) flag->Raise();
      WakeKeyWait();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns; the console may outlive it.
      RestoreConsoleModes();
      return FALSE;
    default:
      return FALSE;
  }
}

bool IsVariableNamed(const wchar_t* entry, const char* name) {
  for (; *name != '\0'; ++entry, ++name) {
    wchar_t a = *entry;
    auto b = static_cast<wchar_t>(static_cast<unsigned char>(*name));
    // Names of the environment are the same without regard to case.
    if (a >= L'a' && a <= L'z') a = static_cast<wchar_t>(a - L'a' + L'A');
    if (b >= L'a' && b <= L'z') b = static_cast<wchar_t>(b - L'a' + L'A');
    if (a != b || a == L'\0') return false;
  }
  return *entry == L'=';
}

// What the table may go to, by what the handle opened: a file, or a
// character device (the console, a printer, NUL, a serial port). A name can
// still reach something else past every rule of names (under wine, a Unix
// path to a disk such as Z:\dev\sda, or a link to one): a disk or a
// volume, which Windows shows as a disk whose handle has no file's
// information, a directory, or a pipe.
bool TakesTheTable(HANDLE h) {
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return true;
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      return GetFileInformationByHandle(h, &info) != 0 &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    default:
      return false;
  }
}

// A handle's single write, for the shared loop (host/write_all.hpp): a
// write that waits for a pipe's reader is broken off by the interrupt.
WriteStep HandleWriteOnce(void* context, const std::uint8_t* data, std::size_t count) {
  DWORD n = 0;
  DWORD error = 0;
  WriteEnd end =
      BreakableWrite(static_cast<HANDLE>(context), data, static_cast<DWORD>(count), n, error);
  if (end == WriteEnd::interrupted) return {0, kInterruptedCall, false};
  // A full disk or a size limit is 101, with written saying what the file
  // took.
  if (end == WriteEnd::failed) return {0, Win32ErrorNumber(error), false};
  return {n, 0, false};
}

// The standard output's single write for the error line, in pieces a
// single WriteFile takes; every failure loses the rest.
WriteStep StandardOutputOnce(void* context, const std::uint8_t* data, std::size_t count) {
  DWORD n = count < 0x10000 ? static_cast<DWORD>(count) : 0x10000;
  DWORD done = 0;
  if (WriteFile(static_cast<HANDLE>(context), data, n, &done, nullptr) == 0) {
    return {0, Win32ErrorNumber(GetLastError()), false};
  }
  return {done, 0, false};
}

}  // namespace

std::uint16_t Win32ErrorNumber(DWORD code) {
  if (code > 0 && code < kFirstDeviceCode) return static_cast<std::uint16_t>(code);
  if (code >= kFirstDeviceCode && code <= kLastDeviceCode) {
    return static_cast<std::uint16_t>(kFirstDeviceNumber + (code - kFirstDeviceCode));
  }
  for (const auto& m : kWin32Errors) {
    if (m.code == code) return m.number;
  }
  return kGeneralFailure;
}

Capabilities WindowsHost::Has() {
  // With this compiler long double is the unit's 80-bit format.
  return {kUnitPresent};
}

Handle WindowsHost::Standard(Stream stream) {
  switch (stream) {
    case Stream::input:
      return FromWin32(GetStdHandle(STD_INPUT_HANDLE));
    case Stream::output:
      return FromWin32(GetStdHandle(STD_OUTPUT_HANDLE));
    case Stream::error:
      return FromWin32(GetStdHandle(STD_ERROR_HANDLE));
  }
  return Handle{};
}

std::uint16_t WindowsHost::Create(const char* name, Handle& handle) {
  if (ReachesBeyondFiles(name)) return Win32ErrorNumber(ERROR_INVALID_NAME);
  char device[kDeviceNameSize];
  char devicePath[4 + kDeviceNameSize] = R"(\\.\)";
  const char* path = name;
  if (ReservedDeviceName(name, device)) {
    std::memcpy(devicePath + 4, device, sizeof device);
    path = std::strcmp(device, "CON") == 0 ? "CONOUT$" : devicePath;
  }
  if (!Utf8ToUtf16(path, wideName, kWideName)) return Win32ErrorNumber(ERROR_INVALID_NAME);
  HANDLE h = CreateFileW(wideName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Win32ErrorNumber(GetLastError());
  if (!TakesTheTable(h)) {
    CloseHandle(h);
    return Win32ErrorNumber(ERROR_ACCESS_DENIED);
  }
  handle = FromWin32(h);
  return 0;
}

std::uint16_t WindowsHost::Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                                 std::uint16_t& written) {
  // Text written to the console's screen through a handle (the table sent
  // to the standard output) is not the screen model's, which makes its own
  // line breaks with the console's wrap off: for that text the console
  // wraps at the end of a row, as a terminal does.
  DWORD mode = 0;
  bool unwrapped = GetConsoleMode(ToWin32(handle), &mode) != 0 &&
                   (mode & ENABLE_WRAP_AT_EOL_OUTPUT) == 0 &&
                   SetConsoleMode(ToWin32(handle), mode | ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
  std::size_t taken = 0;
  std::uint16_t error = WriteAll({ToWin32(handle), HandleWriteOnce, nullptr}, data, count, taken);
  written = static_cast<std::uint16_t>(taken);
  if (unwrapped) SetConsoleMode(ToWin32(handle), mode);
  return error;
}

std::uint16_t WindowsHost::Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                                std::uint16_t& got) {
  got = 0;
  DWORD n = 0;
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  // A read that blocks (a pipe nobody writes, the standard input) is broken
  // off by the interrupt; a wake already there is that interrupt, too.
  bool woken = BeginBreakableRead();
  if (!woken) {
    ok = ReadFile(ToWin32(handle), data, count, &n, nullptr);
    if (ok == 0) error = GetLastError();
  }
  bool aborted = ok == 0 && error == ERROR_OPERATION_ABORTED;
  EndBreakableRead(aborted);
  if (woken || aborted) return kInterruptedCall;
  if (ok == 0) {
    // The writer of a pipe has closed it: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return Win32ErrorNumber(error);
  }
  got = static_cast<std::uint16_t>(n);
  return 0;
}

std::uint16_t WindowsHost::Close(Handle handle) {
  if (CloseHandle(ToWin32(handle)) == 0) return Win32ErrorNumber(GetLastError());
  return 0;
}

bool WindowsHost::IsUnbufferedDevice(Handle handle) {
  // A pipe takes the table as a file does, in whole blocks: each write to
  // it goes through the writing thread that the wake can break off, far
  // too dear for a write per line.
  return GetFileType(ToWin32(handle)) == FILE_TYPE_CHAR;
}

void WindowsHost::WriteStandardOutput(const std::uint8_t* data, std::size_t count) {
  WriteAllToStandardOutput(data, count);
}

bool WindowsHost::WriteAllToStandardOutput(const std::uint8_t* data, std::size_t count) {
  std::size_t taken = 0;
  return WriteAll({GetStdHandle(STD_OUTPUT_HANDLE), StandardOutputOnce, nullptr}, data, count,
                  taken) == 0 &&
         taken == count;
}

void WindowsHost::InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault& fault) {
  gFault = fault;
  gInterrupt.store(&interrupt, std::memory_order_release);
  gExceptionHandler = AddVectoredExceptionHandler(1, OnException);
  SetConsoleCtrlHandler(OnControl, TRUE);
  StartBreakableWrites();
  // A device that fails (no disk in a drive) fails the call with its code
  // instead of asking the user in a message box.
  gPreviousErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  gTaken = true;
}

void WindowsHost::RestoreEventHandlers() {
  if (!gTaken) return;
  gTaken = false;
  SetErrorMode(gPreviousErrorMode);
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (gExceptionHandler != nullptr) RemoveVectoredExceptionHandler(gExceptionHandler);
  gExceptionHandler = nullptr;
  gInterrupt.store(nullptr, std::memory_order_release);
  gFault = DivisionFault{};
}

const char* WindowsHost::Variable(const char* name) {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return nullptr;
  const char* value = nullptr;
  // The block is a run of NUL-terminated NAME=value entries ended by an
  // empty one; entries of the drives' directories begin with '='.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (*entry == L'=' || !IsVariableNamed(entry, name)) continue;
    const wchar_t* text = entry + std::strlen(name) + 1;
    char* out = variableStorage + variableUsed;
    if (Utf16ToUtf8(text, std::wcslen(text), out, kVariableStorage - variableUsed)) {
      variableUsed += std::strlen(out) + 1;
      value = out;
    }
    break;
  }
  FreeEnvironmentStringsW(block);
  return value;
}

std::size_t WindowsHost::StackRoom() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t bottom = low + kStackGuard;
  return here > bottom ? here - bottom : 0;
}

void WindowsHost::EndProcess(std::uint8_t status) { ExitProcess(status); }

Terminal* WindowsHost::ConsoleTerminal() { return &terminal_; }

}  // namespace tabrix::host::windows
