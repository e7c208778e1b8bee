// The command line (table/command_line) over arbitrary arguments, on each
// host, with an output that refuses a line anywhere, against a reading of
// its own:
//   - ReadCommandLine: the first of the arguments after the program's name
//     that is exactly --help or --version, or /? on Windows, decides
//     (usage, version, usage); the program's name never does; with none,
//     the dialogue;
//   - AnswerCommandLine: -1 for the dialogue, with nothing written; else
//     the lines of Usage or the one VersionLine, in order, each once, up
//     to and with the first the output refuses, then 1; 0 when it took
//     them all;
//   - the lines themselves: the usage ASCII, at most 78 columns, from its
//     Usage: line; the version "tabrix " and a version.
//
// The input: a byte of settings (bit 0: the Windows host; bits 1 to 6:
// the line the output refuses, from 0, 63 for none), then the arguments,
// the program's name first, each ended by a NUL; a byte 1 to 3 stands for
// --help, --version and /? (each a whole argument or inside one).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks.hpp"
#include "table/command_line.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::table::CommandLineAction;
using tabrix::table::CommandLineHost;

std::vector<std::string_view> written;
std::size_t refused = 0;  // the line the output refuses

bool WriteLine(std::string_view line) {
  written.push_back(line);
  return written.size() != refused + 1;
}

constexpr std::string_view kWords[] = {"--help", "--version", "/?"};

CommandLineAction ModelAction(CommandLineHost host, const std::vector<std::string>& args) {
  auto decides = [host](const std::string& a) {
    return a == "--help" || a == "--version" || (host == CommandLineHost::windows && a == "/?");
  };
  auto first = std::find_if(args.begin() + 1, args.end(), decides);
  if (first == args.end()) return CommandLineAction::dialogue;
  return *first == "--version" ? CommandLineAction::version : CommandLineAction::usage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  CommandLineHost host = (bytes[0] & 1) != 0 ? CommandLineHost::windows : CommandLineHost::posix;
  refused = (bytes[0] >> 1) & 63;
  if (refused == 63) refused = SIZE_MAX - 1;

  std::vector<std::string> args(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (bytes[i] == 0) {
      args.emplace_back();
    } else if (bytes[i] <= std::size(kWords)) {
      args.back() += kWords[bytes[i] - 1];
    } else {
      args.back() += static_cast<char>(bytes[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  CommandLineAction action = ModelAction(host, args);
  Check(tabrix::table::ReadCommandLine(host, argc, argv.data()) == action);

  written.clear();
  int status = tabrix::table::AnswerCommandLine(host, argc, argv.data(), WriteLine);
  if (action == CommandLineAction::dialogue) {
    Check(status == -1 && written.empty());
    return 0;
  }
  std::vector<std::string_view> lines;
  if (action == CommandLineAction::usage) {
    for (std::string_view line : tabrix::table::Usage(host)) lines.push_back(line);
    Check(!lines.empty() && lines[0].starts_with("Usage: tabrix"));
    for (std::string_view line : lines) {
      Check(line.size() <= 78);
      for (char c : line) Check(c >= ' ' && c <= '~');
    }
  } else {
    lines.push_back("tabrix " TABRIX_VERSION);
  }
  if (refused < lines.size()) {
    Check(status == 1 && written.size() == refused + 1);
  } else {
    Check(status == 0 && written.size() == lines.size());
  }
  for (std::size_t i = 0; i < written.size(); ++i) Check(written[i] == lines[i]);
  return 0;
}
