#pragma once
// The command line. The program takes no arguments for its work: a user
// who asks it for help or for its version gets that, and nothing else,
// instead of the dialogue; every other argument is ignored.
//
// Nothing here allocates or starts anything: a host's entry asks
// ReadCommandLine before it makes its host, and writes the lines it is
// given to its standard output with its own line ends.

#include <span>
#include <string_view>

namespace tabrix::table {

// What the command line asks for.
enum class CommandLineAction {
  dialogue,  // the program's work, as without arguments
  usage,     // the lines of Usage, and the end with status 0
  version,   // "tabrix " and the version, and the end with status 0
};

// The hosts with a command line, for the words they take and the lines
// they show.
enum class CommandLineHost {
  posix,    // --help and --version
  windows,  // those, and /? as --help
};

// The first of argv[1] to argv[argc - 1] that is exactly --help or
// --version (or, on Windows, /?) decides; without one, the dialogue.
CommandLineAction ReadCommandLine(CommandLineHost host, int argc, const char* const* argv);

// The usage, one line per element, without line ends: what the program
// asks, where the table goes, the exit statuses, and where the manual is.
// ASCII, at most 78 columns.
std::span<const std::string_view> Usage(CommandLineHost host);

// What a host's entry does with its command line: -1 when the dialogue is
// to run; otherwise the lines it asks for (the usage or the version) were
// handed to writeLine, which adds the host's line end and says whether the
// output took it, and the result is the exit status: 0, or 1 when the
// output refused a line, so that a script sees the text is missing.
int AnswerCommandLine(CommandLineHost host, int argc, const char* const* argv,
                      bool (*writeLine)(std::string_view line));

}  // namespace tabrix::table
