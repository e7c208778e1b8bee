// The command line (table/command_line) over arbitrary arguments, on a
// POSIX-like host (no help word of its own, LF) and a Windows-like one
// ("/?", CR LF), against a reading of its own:
//   - ReadCommandLine: the first word after the program's name that is
//     exactly --help, --version or the host's help word decides (usage,
//     version, usage), a value of --name or --steps never being one; else
//     --name and --steps, each as --opt VALUE (the next word, whatever it
//     is) or --opt=VALUE, once each, are the answers, their values the
//     very bytes of argv; one alone, one twice, one as the last word with
//     no value, a value with a byte below 0x20 or 0x7F is a usage error,
//     the first in that order, --name's before --steps' for each; with
//     neither, the dialogue;
//   - AnswerCommandLine, first through an output that takes everything:
//     -1 and nothing written nor taken over for the dialogue and the
//     answers; the usage (printable ASCII lines of at most 78 columns, each
//     with the host's line end, from "Usage: <program>", with the options
//     and the host's own words) or the version ("tabrix " and the build's
//     version, one line) on the standard output with 0; the usage error's
//     message (printable ASCII lines, "<program>: " and the option first)
//     on the standard error with 64; the events taken over during every
//     write and given back after;
//   - then through an output that refuses at the byte the input chooses,
//     by a short write, a failure, the interrupted call, or the interrupt
//     key's flag raised in an otherwise whole write: the bytes written are
//     those of the first run up to that byte (all of them for the flag),
//     and the status 255 on the interrupt, else 64 after a usage error,
//     else 1 when the text was cut, else 0.
//
// The input: byte 0, bit 0: the Windows-like host; bits 1 to 3 the way the
// output refuses (0 none, 1 a short write, 2 a failure, 3 the interrupted
// call, 4 the interrupt key's flag, 5 to 7 none); bytes 1 and 2 the byte
// at which it refuses (little-endian; at or past the text's end, never);
// byte 3 the failure's error number (0: 160). Then the arguments, the
// program's name first, each ended by a NUL; the bytes 1 to 7 stand for
// --help, --version, /?, --name, --steps, --name= and --steps= (a whole
// argument, or a piece of one).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checks.hpp"
#include "fake_host.hpp"
#include "table/command_line.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;
using tabrix::table::CommandLine;
using tabrix::table::CommandLineAction;
using tabrix::table::CommandLineHost;
using tabrix::table::UsageFault;
using tabrix::testing::FakeHost;

// Each host's questions, the POSIX-like one's lines of 78 columns, the most
// the usage may hold.
constexpr std::string_view kPosixQuestions[] = {
    "It asks two questions on the terminal: the name of the file, then the steps N.",
    "Without a terminal, the answers are read from standard input, a line for each.",
};
constexpr std::string_view kWindowsQuestions[] = {
    "It asks two questions in the console window.",
};
constexpr CommandLineHost kPosix = {"tabrix", {}, kPosixQuestions, "Ctrl-C", "man tabrix", "\n"};
constexpr CommandLineHost kWindows = {"tabrix.exe",           "/?",         kWindowsQuestions,
                                      "Ctrl-C or Ctrl-Break", "tabrix.txt", "\r\n"};

constexpr std::string_view kTokens[] = {"--help",  "--version", "/?",      "--name",
                                        "--steps", "--name=",   "--steps="};

// What the command line says, by the rules alone.
struct Expected {
  CommandLineAction action = CommandLineAction::dialogue;
  std::string_view nombre;  // for answers: into the argument it came from
  std::string_view pasos;
  UsageFault fault = UsageFault::none;
  std::string_view option;
};

struct Given {
  std::string_view option;
  int times = 0;
  bool hasValue = false;  // of the first time
  std::string_view value;
};

bool Faulty(const Given& g, UsageFault fault) {
  switch (fault) {
    case UsageFault::missing:
      return g.times == 0;
    case UsageFault::repeated:
      return g.times > 1;
    case UsageFault::noValue:
      return !g.hasValue;
    case UsageFault::controlCharacter:
      for (char c : g.value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
      }
      return false;
    case UsageFault::none:
      break;
  }
  return false;
}

Expected Model(const CommandLineHost& host, const std::vector<std::string>& args) {
  Expected e;
  Given name{"--name", 0, false, {}};
  Given steps{"--steps", 0, false, {}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (word == "--help" || (!host.helpWord.empty() && word == host.helpWord)) {
      e.action = CommandLineAction::usage;
      return e;
    }
    if (word == "--version") {
      e.action = CommandLineAction::version;
      return e;
    }
    for (Given* g : {&name, &steps}) {
      std::size_t n = g->option.size();
      bool joined = word.size() > n && word.substr(0, n) == g->option && word[n] == '=';
      if (!joined && word != g->option) continue;
      bool hasValue = joined || i + 1 < args.size();
      std::string_view value;
      if (joined) {
        value = word.substr(n + 1);
      } else if (hasValue) {
        value = args[++i];
      }
      if (++g->times == 1) {
        g->hasValue = hasValue;
        g->value = value;
      }
      break;
    }
  }
  if (name.times == 0 && steps.times == 0) return e;
  for (UsageFault fault : {UsageFault::missing, UsageFault::repeated, UsageFault::noValue,
                           UsageFault::controlCharacter}) {
    for (const Given* g : {&name, &steps}) {
      if (Faulty(*g, fault)) {
        e.action = CommandLineAction::usageError;
        e.fault = fault;
        e.option = g->option;
        return e;
      }
    }
  }
  e.action = CommandLineAction::answers;
  e.nombre = name.value;
  e.pasos = steps.value;
  return e;
}

// The same bytes at the same place: the value is argv's own.
bool SameView(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a.data() == b.data());
}

enum class Refusal : std::uint8_t { none, shortWrite, failure, interruptedCall, interruptFlag };

// The fake host's standard output and error, which take bytes up to a
// point and refuse there as the input says.
class RefusingHost : public FakeHost {
 public:
  Refusal refusal = Refusal::none;
  std::size_t at = 0;  // the first byte refused
  std::uint16_t error = 160;

  std::uint16_t Write(tabrix::host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    // Only while the events are taken over, and only the standard streams.
    Check(takeOvers == giveBacks + 1 && interrupt != nullptr);
    Check(handle == Standard(tabrix::host::Stream::output) ||
          handle == Standard(tabrix::host::Stream::error));
    std::size_t room = at > taken_ ? at - taken_ : 0;
    if (refusal == Refusal::interruptFlag) {
      if (!raised_ && count > room) {
        interrupt->Raise();
        raised_ = true;
      }
    } else if (refusal != Refusal::none && count > room) {
      std::uint16_t code = refusal == Refusal::shortWrite        ? 0
                           : refusal == Refusal::interruptedCall ? tabrix::host::kInterruptedCall
                                                                 : error;
      faults.push_back({static_cast<int>(calls.size()), code, static_cast<std::uint16_t>(room)});
      taken_ += room;
      return FakeHost::Write(handle, data, count, written);
    }
    taken_ += count;
    return FakeHost::Write(handle, data, count, written);
  }

 private:
  std::size_t taken_ = 0;
  bool raised_ = false;
};

// Printable ASCII lines, each ended by the line end.
bool AsciiLines(std::string_view text, std::string_view lineEnd, std::size_t columns) {
  if (text.empty()) return false;
  while (!text.empty()) {
    std::size_t end = text.find(lineEnd);
    if (end == std::string_view::npos || end > columns) return false;
    for (char c : text.substr(0, end)) {
      if (c < ' ' || c > '~') return false;
    }
    text.remove_prefix(end + lineEnd.size());
  }
  return true;
}

bool HasLine(std::string_view text, std::string_view line, std::string_view lineEnd) {
  std::string whole = std::string(lineEnd) + std::string(line) + std::string(lineEnd);
  return std::string(lineEnd).append(text).find(whole) != std::string::npos;
}

// What the answer wrote where; the events taken over once when it writes,
// and given back; nothing else done.
struct Run {
  int status;
  std::string output;
  std::string errors;
};

Run Answer(RefusingHost& host, const CommandLineHost& facts, const CommandLine& line, bool writes) {
  Run r{tabrix::table::AnswerCommandLine(host, facts, line), {}, {}};
  r.output = host.StandardText();
  r.errors = host.ErrorText();
  Check(host.takeOvers == (writes ? 1 : 0) && host.giveBacks == host.takeOvers);
  Check(host.files.empty() && host.directOutput.empty());
  for (const std::string& call : host.calls) Check(call.starts_with("write "));
  return r;
}

// The text of the first run, by what it is.
void CheckText(const CommandLineHost& facts, const Expected& e, const Run& whole) {
  std::string_view end = facts.lineEnd;
  switch (e.action) {
    case CommandLineAction::dialogue:
    case CommandLineAction::answers:
      Check(whole.status == -1 && whole.output.empty() && whole.errors.empty());
      return;
    case CommandLineAction::usage: {
      Check(whole.status == 0 && whole.errors.empty());
      std::string_view text = whole.output;
      Check(AsciiLines(text, end, 78));
      Check(text.starts_with(std::string("Usage: ").append(facts.program)));
      for (std::string_view word : {std::string_view("--name FILE"), std::string_view("--steps N"),
                                    std::string_view("--help"), std::string_view("--version"),
                                    facts.helpWord, facts.interruptKeys, facts.manual}) {
        Check(text.find(word) != std::string_view::npos);
      }
      for (std::string_view question : facts.questions) Check(HasLine(text, question, end));
      return;
    }
    case CommandLineAction::version:
      Check(whole.status == 0 && whole.errors.empty());
      Check(whole.output == std::string("tabrix " TABRIX_VERSION).append(end));
      return;
    case CommandLineAction::usageError: {
      Check(whole.status == tabrix::table::kUsageErrorStatus && whole.output.empty());
      std::string_view text = whole.errors;
      Check(AsciiLines(text, end, std::string_view::npos));
      Check(text.starts_with(std::string(facts.program).append(": ")));
      Check(text.substr(0, text.find(end)).find(e.option) != std::string_view::npos);
      return;
    }
  }
  Check(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static_assert(sizeof(TABRIX_VERSION) > 1, "the build gives a version");
  Input in{bytes, size};
  std::uint8_t settings = in.Byte();
  const CommandLineHost& facts = (settings & 1) != 0 ? kWindows : kPosix;
  auto refusal = static_cast<Refusal>(settings >> 1 & 7);
  if (refusal > Refusal::interruptFlag) refusal = Refusal::none;
  std::size_t at = in.Word();
  std::uint16_t error = in.Byte();
  if (error == 0) error = 160;

  std::vector<std::string> args(1);
  while (!in.Done()) {
    std::uint8_t b = in.Byte();
    if (b == 0) {
      args.emplace_back();
    } else if (b <= std::size(kTokens)) {
      args.back() += kTokens[b - 1];
    } else {
      args.back() += static_cast<char>(b);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  const Expected e = Model(facts, args);
  const CommandLine line = tabrix::table::ReadCommandLine(facts, argc, argv.data());
  Check(line.action == e.action);
  if (e.action == CommandLineAction::answers) {
    Check(SameView(line.nombre, e.nombre) && SameView(line.pasos, e.pasos));
  }
  Check(line.fault == e.fault);
  if (e.action == CommandLineAction::usageError) Check(line.option == e.option);

  const bool writes =
      e.action != CommandLineAction::dialogue && e.action != CommandLineAction::answers;
  RefusingHost all;
  const Run whole = Answer(all, facts, line, writes);
  CheckText(facts, e, whole);

  RefusingHost cut;
  cut.refusal = refusal;
  cut.at = at;
  cut.error = error;
  const Run run = Answer(cut, facts, line, writes);
  const std::string& text = e.action == CommandLineAction::usageError ? whole.errors : whole.output;
  bool refused = writes && refusal != Refusal::none && at < text.size();
  bool interrupted =
      refused && (refusal == Refusal::interruptedCall || refusal == Refusal::interruptFlag);
  // The flag comes with a write that takes everything; the others end the text at the byte.
  std::string kept = refused && refusal != Refusal::interruptFlag ? text.substr(0, at) : text;
  const std::string& got = e.action == CommandLineAction::usageError ? run.errors : run.output;
  const std::string& other = e.action == CommandLineAction::usageError ? run.output : run.errors;
  Check(got == kept && other.empty());
  int status = !writes                                     ? -1
               : interrupted                               ? 255
               : e.action == CommandLineAction::usageError ? tabrix::table::kUsageErrorStatus
               : refused                                   ? 1
                                                           : 0;
  Check(run.status == status);
  return 0;
}
