// The terminal's contract (terminal_contract.hpp) against the Windows
// console, under wine or on Windows. Each case runs in a child process of
// this program with a console of its own and no window (CREATE_NO_WINDOW);
// the child's standard input and output are that console, its keys are
// input records written into the console's input buffer, and its output
// and status come back to the test here.
//
// The console has no cursor report to cut out of the keys: it tells where
// the cursor is from its screen buffer, and keys typed meanwhile stay in
// its input buffer. So the cursor's case holds it to the same outcome: the
// cell where the cursor was put, the keys around the question in order.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/windows/console.hpp"
#include "host/windows/windows_host.hpp"
#include "terminal_contract.hpp"

namespace tabrix::host::contract {
namespace {

// Tells the child which of the test's cases it runs.
constexpr char kCaseVariable[] = "TABRIX_CONTRACT_CASE";
constexpr DWORD kCaseLimitMs = 30000;

class ConsoleDriver final : public Driver {
 public:
  ConsoleDriver()
      : in_(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr)),
        out_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)) {
    SetStdHandle(STD_INPUT_HANDLE, in_);
    SetStdHandle(STD_OUTPUT_HANDLE, out_);
  }
  ~ConsoleDriver() override {
    CloseHandle(in_);
    CloseHandle(out_);
  }
  ConsoleDriver(const ConsoleDriver&) = delete;
  ConsoleDriver& operator=(const ConsoleDriver&) = delete;

  bool Reached() const { return in_ != INVALID_HANDLE_VALUE && out_ != INVALID_HANDLE_VALUE; }

  Terminal& Tested() override { return terminal_; }

  // Each key as the console records it: down, then up.
  void Type(std::string_view keys) override {
    for (char c : keys) {
      INPUT_RECORD records[2] = {};
      for (INPUT_RECORD& r : records) {
        r.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        k.wRepeatCount = 1;
        k.uChar.UnicodeChar = static_cast<wchar_t>(c);
        if (c == '\r') {
          k.wVirtualKeyCode = VK_RETURN;
        } else if (c >= 'a' && c <= 'z') {
          k.wVirtualKeyCode = static_cast<WORD>(c - 'a' + 'A');
        }
      }
      records[0].Event.KeyEvent.bKeyDown = TRUE;
      DWORD written = 0;
      WriteConsoleInputW(in_, records, 2, &written);
    }
  }
  void Wake() override { windows::WakeKeyWait(); }

  // The input buffer takes keys from any thread, as the console control
  // handler's thread wakes the wait.
  void TypeSoon(std::string_view keys) override {
    soon_.Run([this, typed = std::string(keys)] { Type(typed); });
  }
  void WakeSoon() override {
    soon_.Run([] { windows::WakeKeyWait(); });
  }

  void PlaceCursor(ScreenCell cell, std::string_view keysAfter) override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out_, &info);
    COORD at{static_cast<SHORT>(cell.column), static_cast<SHORT>(info.srWindow.Top + cell.row)};
    SetConsoleCursorPosition(out_, at);
    Type(keysAfter);
  }

  std::string Modes() override {
    DWORD in = 0;
    DWORD out = 0;
    if (GetConsoleMode(in_, &in) == 0 || GetConsoleMode(out_, &out) == 0) return "no modes";
    return std::to_string(in) + " " + std::to_string(out);
  }

 private:
  HANDLE in_;
  HANDLE out_;
  windows::WindowsHost host_;  // its standard handles would serve without a console
  windows::WindowsTerminal terminal_{host_};
  Soon soon_;  // ends before the rest of the driver
};

// What a child ends with when it was given no console to open: the
// system's fault before the case began, not the case's.
constexpr DWORD kNoConsole = 77;
// How many children a case is given when they find no console; wine now and
// then starts one whose CONIN$ cannot be opened.
constexpr int kConsoleTries = 3;

// Runs this program again, in a console of its own, for the one case: the
// child's status, 0 when the case passed there.
DWORD RunChildInConsole(const std::string& test, int index) {
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) {
    ADD_FAILURE() << "no name of this program";
    return 1;
  }
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=" + std::wstring(test.begin(), test.end());
  // The child's messages go where this program's go.
  HANDLE process = GetCurrentProcess();
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  if (DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &output, 0, TRUE,
                      DUPLICATE_SAME_ACCESS) == 0 ||
      DuplicateHandle(process, GetStdHandle(STD_ERROR_HANDLE), process, &error, 0, TRUE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    ADD_FAILURE() << "the standard handles not given to the child: error " << GetLastError();
    return 1;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION child{};
  SetEnvironmentVariableA(kCaseVariable, std::to_string(index).c_str());
  std::fflush(nullptr);
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(kCaseVariable, nullptr);
  CloseHandle(output);
  CloseHandle(error);
  EXPECT_NE(started, 0) << "error " << GetLastError();
  if (started == 0) return 1;
  DWORD waited = WaitForSingleObject(child.hProcess, kCaseLimitMs);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 99);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the case did not end within " << kCaseLimitMs << " ms";
  return status;
}

void RunInConsole(const std::string& test, int index) {
  DWORD status = kNoConsole;
  for (int tries = 0; tries < kConsoleTries && status == kNoConsole; ++tries) {
    status = RunChildInConsole(test, index);
  }
  EXPECT_NE(status, kNoConsole) << "no console in the child, " << kConsoleTries << " times";
  EXPECT_EQ(status, 0u) << "the case failed in its console, above";
}

struct WindowsConsole {
  // The n-th Run of a test is its n-th case: the child runs the whole test
  // again and does only the case it was started for.
  template <class Case>
  static void Run(Case&& check) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    static std::string current;
    static int runs = 0;
    if (test != current) {
      current = test;
      runs = 0;
    }
    int index = runs++;
    char wanted[16];
    DWORD length = GetEnvironmentVariableA(kCaseVariable, wanted, sizeof wanted);
    if (length == 0 || length >= sizeof wanted) {
      RunInConsole(test, index);
      return;
    }
    if (std::atoi(wanted) != index) return;
    ConsoleDriver driver;
    if (!driver.Reached()) {
      std::fflush(nullptr);
      ExitProcess(kNoConsole);
    }
    check(driver);
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(WindowsContract, TerminalContract, WindowsConsole);

}  // namespace
}  // namespace tabrix::host::contract
