#pragma once
// What the PIC tests share: finding the tools of gputils and gpsim, the
// literals of a table file's rows, the marked routine of an example, and
// assembling a program and running it in gpsim with every write to one
// register logged.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"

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

// The lines between "; ---- routine begins" and "; ---- routine ends" of an
// example's source; empty when the markers are not there.
inline std::string MarkedRoutine(const std::string& source) {
  const std::string begins = "\n; ---- routine begins\n";
  const std::string ends = "\n; ---- routine ends\n";
  std::size_t first = source.find(begins);
  if (first == std::string::npos) return "";
  first += begins.size();
  std::size_t last = source.find(ends, first);
  return last == std::string::npos ? "" : source.substr(first, last + 1 - first);
}

// The file without its extension: gpasm names its outputs after it.
inline std::string Stem(const std::string& file) { return file.substr(0, file.rfind('.')); }

inline PlainResult Assemble(const std::string& gpasm, const TempDir& dir, const std::string& file) {
  ProgramSetup setup;
  setup.program = gpasm;
  setup.launcher.clear();  // gputils is a program of this machine
  setup.arguments = {file};
  setup.workingDirectory = dir.path();
  return RunWithoutTerminal(setup, "", Millis(60000));
}

// The file assembled in dir. For a case that expects the assembler to
// refuse the table (refusal: its message), holds that it did and gives
// nothing; otherwise holds that it assembled and gives gpasm's messages.
// Nothing also when the assembly did not go as expected: the failure is
// recorded, and the case has nothing more to look at.
inline std::optional<std::string> AssembleOrRefuse(const std::string& gpasm, const TempDir& dir,
                                                   const std::string& file, const char* refusal) {
  PlainResult assembled = Assemble(gpasm, dir, file);
  std::string messages = assembled.output + assembled.errors;
  if (refusal != nullptr) {
    EXPECT_FALSE(assembled.status.Exited(0)) << "gpasm " << assembled.status;
    EXPECT_NE(messages.find(refusal), std::string::npos) << messages;
    return std::nullopt;
  }
  if (!assembled.status.Exited(0)) {
    ADD_FAILURE() << "gpasm " << assembled.status << "\n" << messages;
    return std::nullopt;
  }
  return messages;
}

// The address of a label, from the symbol table of gpasm's listing.
inline std::optional<unsigned long> LabelAddress(const std::string& listing,
                                                 const std::string& label) {
  std::smatch m;
  if (!std::regex_search(listing, m, std::regex("\n" + label + " +([0-9A-F]{8})\n"))) {
    return std::nullopt;
  }
  return std::stoul(m[1].str(), nullptr, 16);
}

// What a run in gpsim left: its streams, the program counter where it
// stopped, and the values written to the logged register, in order.
struct Simulation {
  PlainResult run;
  std::optional<unsigned long> pc;
  std::vector<int> writes;
};

// Runs the assembled `file` in gpsim until it reaches `stopLabel` (when
// given) or has run `cycleLimit` cycles, logging every write to `reg`.
inline Simulation Simulate(const std::string& gpsim, const TempDir& dir, const std::string& file,
                           const std::string& reg, const char* stopLabel, std::size_t cycleLimit) {
  std::ofstream script(dir / "run.stc");
  if (stopLabel != nullptr) script << "break e " << stopLabel << "\n";
  script << "break c " << cycleLimit << "\n"
         << "log on writes.log\n"
         << "log w " << reg << "\n"
         << "run\n"
         << "log off\n"
         << "pc\n"
         << "quit\n";
  script.close();
  ProgramSetup setup;
  setup.program = gpsim;
  setup.launcher.clear();
  setup.arguments = {"-i", "-s", Stem(file) + ".cod", "-c", "run.stc"};
  setup.workingDirectory = dir.path();
  Simulation sim{RunWithoutTerminal(setup, "", Millis(100000)), std::nullopt, {}};
  std::smatch pc;
  if (std::regex_search(sim.run.output, pc, std::regex("pc = 0x([0-9a-fA-F]+)"))) {
    sim.pc = std::stoul(pc[1].str(), nullptr, 16);
  }
  std::optional<std::string> log = ReadFile(dir / "writes.log");
  if (log.has_value()) {
    std::regex write("Wrote: 0x([0-9A-F]{4}) to " + reg + "\\(");
    for (auto it = std::sregex_iterator(log->begin(), log->end(), write);
         it != std::sregex_iterator(); ++it) {
      sim.writes.push_back(std::stoi((*it)[1].str(), nullptr, 16));
    }
  }
  return sim;
}

}  // namespace tabrix::e2e
