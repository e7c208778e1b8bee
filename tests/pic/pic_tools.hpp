#pragma once
// What the PIC tests share: finding the tools of gputils and gpsim, and the
// literals of a table file's rows.

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tabrix::e2e {

// The program named by the environment variable when it is set (and then
// that one only, so that a test can be run as if the tool were missing),
// else the first of that name on PATH; empty when there is none.
inline std::string FindTool(const char* variable, const char* name) {
  if (const char* given = std::getenv(variable); given != nullptr) {
    return ::access(given, X_OK) == 0 ? given : "";
  }
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The literals of the "Retlw 0xHH" lines, in the order of the file.
inline std::vector<int> RetlwLiterals(const std::string& table) {
  std::vector<int> values;
  std::regex row("\n    Retlw 0x([0-9A-F]{2})");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
       it != std::sregex_iterator(); ++it) {
    values.push_back(std::stoi((*it)[1].str(), nullptr, 16));
  }
  return values;
}

}  // namespace tabrix::e2e
