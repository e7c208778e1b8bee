/*
 * Prepares tabrix.exe to run under wine and drives complete runs of it on a pseudo-terminal.
 * WineSetup builds the program, arguments and environment; WineSession wraps that for a
 * PtySession, while RunUnprivileged rewrites a finished setup in place and so has to come after
 * it. RunWindowsTable follows the whole path: start the session, wait for the console, answer the
 * dialogue, wait for the exit, then collect the file and screen.
 */
#include "windows_session.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tabrix::e2e::windows {

namespace {

// Wine's name for a Unix path: the drive Z: is the root.
std::string WindowsPath(const std::string& unixPath) {
  // The path should be absolute: /tmp/a.exe becomes Z:\tmp\a.exe, whereas a relative one would be
  // resolved against the current directory of Z:.
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The program's full path, found in the PATH of the test (execve needs it).
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The bound is <= so that an empty last entry still counts: for "/bin:" the second pass has from
  // = 5 = size, and the candidate is the bare name, looked up in the current directory.
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(from, to - from)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    from = to + 1;
  }
  throw std::runtime_error(name + " is missing: run tools/install-deps.sh windows");
}

}  // namespace

std::string WindowsExePath() { return TABRIX_WINDOWS_EXE; }

ProgramSetup WineSetup(const std::filesystem::path& dir, const std::vector<Variable>& variables,
                       const std::string& input) {
  ProgramSetup setup;
  setup.program = FindProgram("wine");
  setup.workingDirectory = dir;
  if (variables.empty() && input.empty()) {
    setup.arguments = {WindowsExePath()};
  } else {
    std::string command;
    // No space may stand before &&, because cmd would make it part of the value. Names and values
    // go in unquoted, so they must hold no characters special to cmd.
    for (const auto& [name, value] : variables) command += "set " + name + "=" + value + "&& ";
    command += WindowsPath(WindowsExePath());
    if (!input.empty()) command += " < " + input;
    setup.arguments = {"cmd", "/c", command};
  }
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "HOME"}) {
    if (const char* value = std::getenv(name))
      setup.environment.push_back(std::string(name) + "=" + value);
  }
  return setup;
}

// Both successful branches replace the arguments, so a cmd line built by WineSetup for variables
// or input is dropped. On false the setup is unchanged, though the copy in dir has been made.
bool RunUnprivileged(ProgramSetup& setup, const std::filesystem::path& dir, std::string& why) {
  namespace fs = std::filesystem;
  fs::path exe = dir / "tabrix.exe";
  fs::copy_file(WindowsExePath(), exe, fs::copy_options::overwrite_existing);
  fs::permissions(dir, fs::perms::all);
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  if (::geteuid() != 0) {
    setup.arguments = {exe.string()};
    return true;
  }
  const char* home = std::getenv("TABRIX_WINE_UNPRIVILEGED");
  if (home == nullptr || *home == '\0') {
    why = "running as root without TABRIX_WINE_UNPRIVILEGED (tests/windows/run.sh sets it)";
    return false;
  }
  // setup.program still holds wine's path here and becomes an argument of setpriv; the next
  // statement overwrites it, so the order matters.
  setup.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", setup.program,
                     exe.string()};
  setup.program = FindProgram("setpriv");
  std::vector<std::string> environment;
  for (const std::string& entry : setup.environment) {
    // rfind from position 0 tests for a prefix. Root's two entries are removed so that neither
    // name appears twice once the new ones are added; WINEDEBUG stays.
    if (entry.rfind("WINEPREFIX=", 0) != 0 && entry.rfind("HOME=", 0) != 0) {
      environment.push_back(entry);
    }
  }
  environment.push_back(std::string("HOME=") + home);
  environment.push_back(std::string("WINEPREFIX=") + home + "/prefix");
  setup.environment = environment;
  return true;
}

SessionOptions WineSession(const std::filesystem::path& dir, int columns, int rows,
                           const std::vector<Variable>& variables, const std::string& input) {
  SessionOptions options;
  options.setup = WineSetup(dir, variables, input);
  options.columns = columns;
  options.rows = rows;
  return options;
}

::testing::AssertionResult AwaitWineConsole(PtySession& session) {
  if (!WaitForPrompt(session, kNamePrompt)) {
    return ::testing::AssertionFailure() << "no prompt\n" << session.Dump();
  }
  bool raw = session.WaitUntil([&] { return (session.CurrentSettings().c_lflag & ECHO) == 0; },
                               kPromptTimeout);
  if (!raw) {
    return ::testing::AssertionFailure()
           << "the terminal still echoes: " << DescribeSettings(session.CurrentSettings()) << "\n"
           << session.Dump();
  }
  return ::testing::AssertionSuccess();
}

TableRun RunWindowsTable(const std::filesystem::path& dir, std::string_view nombre,
                         std::string_view pasos, const std::vector<Variable>& variables) {
  PtySession session(WineSession(dir, 80, 25, variables));
  TableRun run;
  ::testing::AssertionResult ready = AwaitWineConsole(session);
  if (ready) ready = AnswerDialogue(session, nombre, pasos);
  if (!ready) {
    // ADD_FAILURE does not end the test, so the caller gets a run with only the screen filled in.
    ADD_FAILURE() << ready.message()
                  << "\nprogram output: " << ::testing::PrintToString(session.TerminalOutput());
    run.screen = session.Lines();
    return run;
  }
  run.status = session.WaitForExit(kExitTimeout);
  // Read after the wait for the exit, as the program could still be writing the table before it.
  run.file = ReadFile(dir / std::string(nombre));
  run.screen = session.Lines();
  return run;
}

}  // namespace tabrix::e2e::windows
