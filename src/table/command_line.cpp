#include "table/command_line.hpp"

#ifndef TABRIX_VERSION
#error "TABRIX_VERSION, the project's version, is set by the build"
#endif

namespace tabrix::table {

namespace {

constexpr std::string_view kPosixUsage[] = {
    "Usage: tabrix [--help | --version]",
    "",
    "Writes a cosine table from 0 to pi, scaled to 0..255, as PIC assembler",
    "source: one \"Retlw 0xHH\" line per step, with CR LF line ends.",
    "",
    "It asks two questions, in Spanish, on the terminal (/dev/tty, even when",
    "standard input is redirected): the name of the table file, then the",
    "number of steps. An empty name writes the table to standard output.",
    "Without a controlling terminal (setsid -w tabrix) the answers come from",
    "standard input, one per line, and the dialogue goes to standard error.",
    "",
    "Exit status: 0 when the table is written; 255 after Ctrl-C; otherwise",
    "the number of the run-time error, which standard output shows as",
    "\"Runtime error NNN at XXXX:XXXX.\" (3: a folder of the path does not exist,",
    "106: the number of steps is not a number).",
    "",
    "  --help     show this text and end",
    "  --version  show the version and end",
    "",
    "The manual: man tabrix",
};

constexpr std::string_view kWindowsUsage[] = {
    "Usage: tabrix.exe [/? | --help | --version]",
    "",
    "Writes a cosine table from 0 to pi, scaled to 0..255, as PIC assembler",
    "source: one \"Retlw 0xHH\" line per step, with CR LF line ends.",
    "",
    "It asks two questions, in Spanish, in the console window (even when the",
    "standard input is redirected): the name of the table file, then the",
    "number of steps. An empty name writes the table to the standard output;",
    "in PowerShell keep its bytes with: cmd /c \"tabrix.exe > TABLA.INC\"",
    "",
    "Exit status: 0 when the table is written; 255 after Ctrl-C or",
    "Ctrl-Break; otherwise the number of the run-time error, which the",
    "standard output shows as \"Runtime error NNN at XXXX:XXXX.\" (3: a folder",
    "of the path does not exist, 106: the number of steps is not a number).",
    "",
    "  /?, --help  show this text and end",
    "  --version   show the version and end",
    "",
    "The manual: tabrix.txt, beside tabrix.exe",
};

constexpr std::string_view kVersionLine = "tabrix " TABRIX_VERSION;

}  // namespace

CommandLineAction ReadCommandLine(CommandLineHost host, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--help") return CommandLineAction::usage;
    if (word == "--version") return CommandLineAction::version;
    if (host == CommandLineHost::windows && word == "/?") return CommandLineAction::usage;
  }
  return CommandLineAction::dialogue;
}

std::span<const std::string_view> Usage(CommandLineHost host) {
  if (host == CommandLineHost::windows) return kWindowsUsage;
  return kPosixUsage;
}

int AnswerCommandLine(CommandLineHost host, int argc, const char* const* argv,
                      bool (*writeLine)(std::string_view line)) {
  std::span<const std::string_view> lines;
  switch (ReadCommandLine(host, argc, argv)) {
    case CommandLineAction::dialogue:
      return -1;
    case CommandLineAction::usage:
      lines = Usage(host);
      break;
    case CommandLineAction::version:
      lines = {&kVersionLine, 1};
      break;
  }
  for (std::string_view line : lines) {
    if (!writeLine(line)) return 1;
  }
  return 0;
}

}  // namespace tabrix::table
