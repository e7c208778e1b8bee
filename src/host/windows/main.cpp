// The program's entry on Windows: hands the Windows host to the main flow.
// The command line (table/command_line.hpp) may answer the two questions,
// or ask for the usage or the version, which are written through the host
// with CR LF and end the program; every other argument is ignored, and the
// program reads no configuration.

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string_view>

#include "host/windows/utf16.hpp"
#include "host/windows/windows_host.hpp"
#include "table/command_line.hpp"
#include "table/main_flow.hpp"

namespace {

// What the usage says of this host.
constexpr std::string_view kQuestions[] = {
    "It asks two questions, in Spanish, in the console window (even when the",
    "standard input is redirected): the name of the table file, then the",
    "number of steps. An empty name writes the table to the standard output;",
    "in PowerShell keep its bytes with: cmd /c \"tabrix.exe > TABLA.INC\"",
};

constexpr tabrix::table::CommandLineHost kCommandLine = {
    .program = "tabrix.exe",
    .helpWord = "/?",
    .questions = kQuestions,
    .interruptKeys = "Ctrl-C or Ctrl-Break",
    .manual = "tabrix.txt, beside tabrix.exe",
    .lineEnd = "\r\n",
};

// The arguments as UTF-8, the encoding the host's names and the console's
// keys are in, made from the command line Windows keeps in UTF-16 (the
// C library's own argv is in the ANSI code page, which loses what that
// lacks). A command line holds at most 32767 UTF-16 units: each becomes
// at most three bytes, and each argument takes at least one unit but the
// last, so half as many arguments and a NUL each fit.
constexpr std::size_t kCommandLineUnits = 32768;
char argumentBytes[3 * kCommandLineUnits + kCommandLineUnits / 2 + 1];
const char* arguments[kCommandLineUnits / 2 + 2];

// The arguments in arguments; their count, or 0 when the system could not
// give them (the program then runs as without arguments).
int Utf8Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return 0;
  std::size_t used = 0;
  int n = 0;
  for (; n < count && n < static_cast<int>(std::size(arguments)) - 1; ++n) {
    char* out = argumentBytes + used;
    if (!tabrix::host::windows::Utf16ToUtf8(wide[n], std::wcslen(wide[n]), out,
                                            sizeof argumentBytes - used)) {
      break;
    }
    arguments[n] = out;
    used += std::strlen(out) + 1;
  }
  arguments[n] = nullptr;
  LocalFree(wide);
  return n;
}

// The closing lines of a run answered from the command line, when the
// standard error is a console window: as UTF-16 through WriteConsoleW, as
// the dialogue is shown, since the console reads the bytes of a WriteFile
// in its own code page and would show the UTF-8 of an accented letter as
// two other characters. Anything else (a file, a pipe, no console) takes
// the bytes as they are, through the host.
bool ShowInConsoleWindow(const std::uint8_t* data, std::size_t count) {
  HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (console == nullptr || console == INVALID_HANDLE_VALUE ||
      GetConsoleMode(console, &mode) == 0) {
    return false;
  }
  static tabrix::host::windows::Utf8Stream utf8;
  while (count > 0) {
    wchar_t units[256];
    std::size_t produced = 0;
    std::size_t used = utf8.Decode(data, count, units, std::size(units), produced);
    data += used;
    count -= used;
    for (std::size_t done = 0; done < produced;) {
      DWORD written = 0;
      if (WriteConsoleW(console, units + done, static_cast<DWORD>(produced - done), &written,
                        nullptr) == 0 ||
          written == 0) {
        return true;  // what the console refuses is lost, as the dialogue's would be
      }
      done += written;
    }
  }
  return true;
}

}  // namespace

int main() {
  using namespace tabrix::table;
  const CommandLine line = ReadCommandLine(kCommandLine, Utf8Arguments(), arguments);
  // Made here, a function's static, so that it is made after the command
  // line is read, and before anything is written.
  static tabrix::host::windows::WindowsHost host;
  return RunCommandLine(host, kCommandLine, line, ShowInConsoleWindow);
}
