#pragma once
// tabrix.exe run under wine by the harness of tests/e2e: in its pseudo-
// terminal, where wine's console draws the Windows screen buffer, or with no
// terminal at all. The POSIX program of the same build (TABRIX) is the
// reference it is compared with.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.hpp"
#include "pty_session.hpp"

namespace tabrix::e2e::windows {

// The program under test: the tabrix.exe this build was configured with
// (TABRIX_WINDOWS_EXE).
std::string WindowsExePath();

// A variable set inside Windows, before the program starts.
using Variable = std::pair<std::string, std::string>;

// Runs tabrix.exe under wine in dir, with the harness's small environment
// and wine's own variables (WINEPREFIX, WINEDEBUG, HOME) from the test's.
// Wine leaves out of the Windows environment every Unix variable whose name
// begins with a digit, so variables are set by cmd inside Windows:
// wine cmd /c "set 87=N&& tabrix.exe". An input, the name of a file in dir,
// becomes the program's standard input by cmd's redirection, inside
// Windows: the console stays wine's, fed by the terminal (wine gives a
// program whose Unix standard input is not the terminal a console without
// keys).
ProgramSetup WineSetup(const std::filesystem::path& dir,
                       const std::vector<Variable>& variables = {}, const std::string& input = {});

// Makes the setup run tabrix.exe as the unprivileged user nobody when the
// test runs as root, with that user's own wine prefix (the directory
// TABRIX_WINE_UNPRIVILEGED, which tests/windows/run.sh makes). Wine keeps
// Windows' read-only attribute in the Unix permissions, which root passes
// by. The program is copied into dir, which everyone may use. Returns
// false, saying why, when there is no such prefix.
bool RunUnprivileged(ProgramSetup& setup, const std::filesystem::path& dir, std::string& why);

// A session of tabrix.exe in dir on a terminal of the size.
SessionOptions WineSession(const std::filesystem::path& dir, int columns = 80, int rows = 25,
                           const std::vector<Variable>& variables = {},
                           const std::string& input = {});

// Waits until the program shows its first prompt and wine's console has
// taken the terminal's keys over (the terminal's echo is off). Wine's
// console does that a moment after the program first looks at its input;
// a key typed before it would be echoed by the terminal itself.
::testing::AssertionResult AwaitWineConsole(PtySession& session);

// One complete run of tabrix.exe on an 80x25 terminal: the answers, the end
// and the file named nombre.
TableRun RunWindowsTable(const std::filesystem::path& dir, std::string_view nombre,
                         std::string_view pasos, const std::vector<Variable>& variables = {});

}  // namespace tabrix::e2e::windows
