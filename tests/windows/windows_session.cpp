#include "windows_session.hpp"

#include <cstdlib>
#include <stdexcept>

namespace tabrix::e2e::windows {

namespace {

// Wine's name for a Unix path: the drive Z: is the root.
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string WinePath() {
  for (const char* candidate : {"/usr/bin/wine", "/usr/bin/wine64"}) {
    if (std::filesystem::exists(candidate)) return candidate;
  }
  throw std::runtime_error("wine is missing: run tools/install-deps.sh windows");
}

}  // namespace

std::string WindowsExePath() { return TABRIX_WINDOWS_EXE; }

ProgramSetup WineSetup(const std::filesystem::path& dir, const std::vector<Variable>& variables) {
  ProgramSetup setup;
  setup.program = WinePath();
  setup.workingDirectory = dir;
  if (variables.empty()) {
    setup.arguments = {WindowsExePath()};
  } else {
    std::string command;
    for (const auto& [name, value] : variables) command += "set " + name + "=" + value + "&& ";
    command += WindowsPath(WindowsExePath());
    setup.arguments = {"cmd", "/c", command};
  }
  for (const char* name : {"WINEPREFIX", "WINEDEBUG", "HOME"}) {
    if (const char* value = std::getenv(name))
      setup.environment.push_back(std::string(name) + "=" + value);
  }
  return setup;
}

SessionOptions WineSession(const std::filesystem::path& dir, int columns, int rows,
                           const std::vector<Variable>& variables) {
  SessionOptions options;
  options.setup = WineSetup(dir, variables);
  options.columns = columns;
  options.rows = rows;
  return options;
}

TableRun RunWindowsTable(const std::filesystem::path& dir, std::string_view nombre,
                         std::string_view pasos, const std::vector<Variable>& variables) {
  PtySession session(WineSession(dir, 80, 25, variables));
  TableRun run;
  if (!AnswerDialogue(session, nombre, pasos)) {
    run.screen = session.Lines();
    return run;
  }
  run.status = session.WaitForExit(kExitTimeout);
  run.file = ReadFile(dir / std::string(nombre));
  run.screen = session.Lines();
  return run;
}

}  // namespace tabrix::e2e::windows
