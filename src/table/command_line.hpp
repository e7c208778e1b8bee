#pragma once
// The command line. Without arguments for its work the program asks its
// two questions; --name FILE and --steps N (or --name=FILE, --steps=N)
// answer them instead, both together and each once. A user who asks for
// help or for the version gets that, and nothing else; every other
// argument is ignored.
//
// The texts are the same on every host: a host's entry gives only what is
// its own (CommandLineHost), reads its arguments with ReadCommandLine, has
// AnswerCommandLine write what they ask for through its host, and runs the
// main flow otherwise. Nothing here allocates.

#include <cstdint>
#include <span>
#include <string_view>

#include "host/answers_terminal.hpp"
#include "host/host.hpp"

namespace tabrix::table {

// What a host's entry says of itself, for the words it takes and the texts
// it shows. Every text is ASCII.
struct CommandLineHost {
  // The program's name as the user types it: "tabrix", "tabrix.exe".
  std::string_view program;
  // A word of the host's own that asks for the usage as --help does
  // ("/?" on Windows), or empty.
  std::string_view helpWord;
  // The lines of the usage that say where the two questions are asked,
  // where the table of an empty name goes and how the program is answered
  // without a terminal, at most 78 columns each.
  std::span<const std::string_view> questions;
  // The keys that end the program with 255: "Ctrl-C", "Ctrl-C or
  // Ctrl-Break"; empty for a host with no interrupt source.
  std::string_view interruptKeys;
  // Where the manual is: "man tabrix".
  std::string_view manual;
  // The line end of the host's text files: "\n", "\r\n".
  std::string_view lineEnd;
};

// What the command line asks for.
enum class CommandLineAction : std::uint8_t {
  dialogue,    // the program's work, as without arguments
  answers,     // the program's work, the questions answered by nombre and pasos
  usage,       // the usage, and the end with status 0
  version,     // the version line, and the end with status 0
  usageError,  // --name and --steps wrongly given: the message, and kUsageErrorStatus
};

// How --name and --steps were given wrongly.
enum class UsageFault : std::uint8_t {
  none,
  missing,           // the other one of the pair is not there
  repeated,          // the option is given twice
  noValue,           // the option is the last argument, with no value after it
  controlCharacter,  // its value holds a control character: not a line of text
};

// The status of a usage error: none of the run-time errors' numbers, the
// number the BSD systems give a wrong use of a command.
constexpr std::uint8_t kUsageErrorStatus = 64;

// The arguments read.
struct CommandLine {
  CommandLineAction action = CommandLineAction::dialogue;
  // For answers: the values, as the user would type them at the two
  // questions (they point into argv).
  std::string_view nombre;
  std::string_view pasos;
  // For usageError: what is wrong, with which option ("--name", "--steps").
  UsageFault fault = UsageFault::none;
  std::string_view option;
};

// Reads argv[1] to argv[argc - 1]. The first that is exactly --help or
// --version (or the host's help word) decides, wherever it stands; a value
// of --name or --steps is never one. Without one, --name and --steps given
// once each are the answers; one of them alone, one twice, one without a
// value or a value with a control character (a byte below 0x20, or 0x7F)
// is a usage error: the first of these faults in that order, --name's
// before --steps' for each. A value is what follows the
// option's '=' in the same word, or else the next word, whatever it is.
CommandLine ReadCommandLine(const CommandLineHost& host, int argc, const char* const* argv);

// The usage's text, the host's line end after each line: what the program
// asks, how the options answer it, the exit statuses and where the manual
// is. The bytes stand in a buffer of the program's own until the next call.
std::string_view UsageText(const CommandLineHost& host);

// What AnswerCommandLine does for the command line: -1 when the main flow
// is to run (the dialogue, or the answers); otherwise it wrote the usage or
// the version line to the standard output, or the usage error's message
// to the standard error, through the host's Write, with the events taken
// over meanwhile (a reader gone is the write's error, not a signal that
// ends the process; an output that is briefly full is waited for), and the
// result is the exit status: 0; 1 when the standard output did not take
// all the text, so that a script sees it is missing; 255 when the
// interrupt key came while it was written; kUsageErrorStatus after a
// usage error, whatever became of its message.
int AnswerCommandLine(host::Host& host, const CommandLineHost& facts, const CommandLine& line);

// A host's entry, once it has read its command line and made its host:
// AnswerCommandLine's status for the usage, the version or a usage error;
// otherwise the program runs to its end, answered by the command line's
// values (show as in Answers, table/main_flow.hpp) or with the dialogue,
// and this never returns.
int RunCommandLine(host::Host& host, const CommandLineHost& facts, const CommandLine& line,
                   host::ShowOnStandardError show = nullptr);

}  // namespace tabrix::table
