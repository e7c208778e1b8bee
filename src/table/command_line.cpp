/*
 * Turns the argument words into one CommandLine and acts on it. ReadCommandLine either returns at
 * a help or version word or gathers the two options into Answer records and then checks them for
 * faults. AnswerCommandLine lays out the text that the result calls for and writes it, or returns
 * -1 when there is none, and RunCommandLine then goes on to the main flow. The texts are built in
 * one static buffer that every Text shares, so a view of one must be used up before the next is
 * begun.
 */
#include "table/command_line.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "runtime/run_time.hpp"
#include "table/main_flow.hpp"

#ifndef TABRIX_VERSION
#error "TABRIX_VERSION, the project's version, is set by the build"
#endif

namespace tabrix::table {

namespace {

// The literals are joined by the preprocessor's adjacent-string rule, so TABRIX_VERSION must
// expand to a quoted string.
constexpr std::string_view kVersionLine = "tabrix " TABRIX_VERSION;
constexpr std::string_view kNameOption = "--name";
constexpr std::string_view kStepsOption = "--steps";

constexpr std::string_view kPurpose[] = {
    "Writes a cosine table from 0 to pi, scaled to 0..255, as PIC assembler",
    "source: one \"Retlw 0xHH\" line per step, with CR LF line ends.",
};

constexpr std::string_view kAnswers[] = {
    "With --name and --steps nothing is asked: their values are the answers,",
    "read as typed ones, and only the closing lines are shown, on the",
    "standard error. A build makes its table so:",
};

constexpr std::string_view kStatus[] = {
    "64 when --name or --steps is missing, given twice or without a value;",
    "otherwise the number of the run-time error, which the standard output",
    "shows as \"Runtime error NNN at XXXX:XXXX.\" (3: a folder of the path does",
    "not exist, 106: the number of steps is not a number).",
};

// The options' column, and the options with what each does.
constexpr std::size_t kOptionColumn = 16;
struct OptionLine {
  std::string_view option;
  std::string_view does;
};
constexpr OptionLine kOptions[] = {
    {"--name FILE", "answer the first question: the name of the table file"},
    {"--steps N", "answer the second question: the number of steps"},
    {"--help", "show this text and end"},
    {"--version", "show the version and end"},
};

// Text laid out in a buffer of the program's own, the rest dropped when
// it is full.
class Text {
 public:
  explicit Text(std::string_view lineEnd) : lineEnd_(lineEnd) {}

  Text& Put(std::string_view piece) {
    // size_ never passes kCapacity, so the subtraction cannot wrap. With 4090 bytes held, a piece
    // of 10 is cut to 6, and later pieces add nothing.
    std::size_t n = piece.size() < kCapacity - size_ ? piece.size() : kCapacity - size_;
    std::memcpy(bytes_ + size_, piece.data(), n);
    size_ += n;
    return *this;
  }
  Text& Blanks(std::size_t count) {
    for (; count > 0; --count) Put(" ");
    return *this;
  }
  Text& End() { return Put(lineEnd_); }
  Text& Line(std::string_view line) { return Put(line).End(); }
  Text& Lines(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) Line(line);
    return *this;
  }
  // The view points into the static buffer, not into the object, so it stays readable after the
  // Text is gone, until another Text writes from the start again.
  std::string_view View() const { return {bytes_, size_}; }

 private:
  static constexpr std::size_t kCapacity = 4096;
  static char bytes_[kCapacity];
  std::size_t size_ = 0;
  std::string_view lineEnd_;
};
char Text::bytes_[Text::kCapacity];

// The value of the option in word: after its '=', or the next word.
// False when the word is not the option.
bool OptionValue(std::string_view option, int argc, const char* const* argv, int& i,
                 std::string_view& value, bool& noValue) {
  std::string_view word = argv[i];
  // substr stops at the word's end, so a word shorter than the option simply compares unequal.
  if (word.substr(0, option.size()) != option) return false;
  if (word.size() > option.size()) {
    // A longer word counts only with '=' right after the option: "--names" is refused here, while
    // "--name=" gives an empty value and leaves noValue false.
    if (word[option.size()] != '=') return false;
    value = word.substr(option.size() + 1);
    return true;
  }
  noValue = i + 1 >= argc;
  // Moving i onto the value keeps the caller's loop from reading it as an option: in "--name
  // --help", the second word is the file name.
  if (!noValue) value = argv[++i];
  return true;
}

bool HoldsControlCharacter(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and pass for one below 0x20. The
    // cast keeps bytes from 0x80 up acceptable.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// One of --name and --steps, as the words give it.
struct Answer {
  bool given = false;
  bool repeated = false;
  bool noValue = false;
  std::string_view value;
};

CommandLine Acting(CommandLineAction action) {
  CommandLine line;
  line.action = action;
  return line;
}

CommandLine Fault(UsageFault fault, std::string_view option) {
  CommandLine line;
  line.action = CommandLineAction::usageError;
  line.fault = fault;
  line.option = option;
  return line;
}

std::string_view UsageErrorText(const CommandLineHost& host, const CommandLine& line) {
  Text t(host.lineEnd);
  t.Put(host.program).Put(": ");
  switch (line.fault) {
    case UsageFault::missing:
      t.Put(line.option).Put(" is missing: --name and --steps are given together");
      break;
    case UsageFault::repeated:
      t.Put(line.option).Put(" is given twice");
      break;
    case UsageFault::noValue:
      t.Put(line.option).Put(" has no value");
      break;
    // ReadCommandLine never pairs a usage error with none; the label is here so that the switch
    // names every fault.
    case UsageFault::controlCharacter:
    case UsageFault::none:
      t.Put("the value of ").Put(line.option).Put(" holds a control character");
      break;
  }
  t.End();
  t.Put("Usage: ").Put(host.program).Put(" --name FILE --steps N (").Put(host.program);
  return t.Put(" --help tells more)").End().View();
}

// Hands the text to the handle through the host's Write, in the pieces
// its count takes; false when it took fewer bytes or failed.
bool WriteAllOf(host::Host& host, host::Handle handle, std::string_view text,
                std::uint16_t& error) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t left = text.size();
  // The body runs once even for an empty text. A text of 70000 bytes would go as 65535 and then
  // 4465, since the count has 16 bits.
  do {
    auto count = static_cast<std::uint16_t>(left < 0xFFFF ? left : 0xFFFF);
    std::uint16_t written = 0;
    error = host.Write(handle, data, count, written);
    // A short count ends the loop with error still 0, so the caller must look at the result as
    // well as at error.
    if (error != 0 || written < count) return false;
    data += count;
    left -= count;
  } while (left > 0);
  return true;
}

// Takes the word at argv[i] (and its value after it) when it is --name or
// --steps.
void TakeAnswer(int argc, const char* const* argv, int& i, Answer& name, Answer& steps) {
  for (Answer* a : {&name, &steps}) {
    std::string_view value;
    bool noValue = false;
    if (!OptionValue(a == &name ? kNameOption : kStepsOption, argc, argv, i, value, noValue)) {
      continue;
    }
    // The first value is kept and a second one only marks the repeat. OptionValue has already
    // stepped over the second value, so it isn't read as an option either.
    a->repeated = a->repeated || a->given;
    if (!a->given) {
      a->given = true;
      a->noValue = noValue;
      a->value = value;
    }
    return;
  }
}

bool Has(const Answer& a, UsageFault fault) {
  switch (fault) {
    case UsageFault::missing:
      return !a.given;
    case UsageFault::repeated:
      return a.repeated;
    case UsageFault::noValue:
      return a.noValue;
    case UsageFault::controlCharacter:
      return HoldsControlCharacter(a.value);
    case UsageFault::none:
      break;
  }
  return false;
}

}  // namespace

CommandLine ReadCommandLine(const CommandLineHost& host, int argc, const char* const* argv) {
  Answer name;
  Answer steps;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--help" || (!host.helpWord.empty() && word == host.helpWord)) {
      return Acting(CommandLineAction::usage);
    }
    if (word == "--version") return Acting(CommandLineAction::version);
    TakeAnswer(argc, argv, i, name, steps);
  }
  if (!name.given && !steps.given) return {};
  // The faults form the outer loop, so a kind of fault outranks the option it belongs to. For
  // "--steps --name", the steps take "--name" as their value, and the result is missing for
  // --name. Once missing has been passed, both options are known to be given.
  for (UsageFault fault : {UsageFault::missing, UsageFault::repeated, UsageFault::noValue,
                           UsageFault::controlCharacter}) {
    if (Has(name, fault)) return Fault(fault, kNameOption);
    if (Has(steps, fault)) return Fault(fault, kStepsOption);
  }
  CommandLine line;
  line.action = CommandLineAction::answers;
  line.nombre = name.value;
  line.pasos = steps.value;
  return line;
}

std::string_view UsageText(const CommandLineHost& host) {
  Text t(host.lineEnd);
  t.Put("Usage: ").Put(host.program).Line(" [--name FILE --steps N]");
  // Seven blanks are the width of "Usage: ", which puts the second form under the first.
  t.Blanks(7).Put(host.program).Put(" ");
  if (!host.helpWord.empty()) t.Put(host.helpWord).Put(" | ");
  t.Line("--help | --version").End();
  t.Lines(kPurpose).End();
  t.Lines(host.questions).End();
  t.Lines(kAnswers).Blanks(4).Put(host.program).Line(" --name TABLA.INC --steps 256").End();
  t.Put("Exit status: 0 when the table is written;");
  if (!host.interruptKeys.empty()) t.Put(" 255 after ").Put(host.interruptKeys).Put(";");
  t.End();
  t.Lines(kStatus).End();
  for (const OptionLine& o : kOptions) {
    // Counts the columns used before the description, the indent of 2 included. "--name FILE"
    // makes 13, so 3 blanks reach column 16; "--help" after a help word of two characters makes 2
    // + 6 + 2 + 2 = 12, so 4 follow. An entry that fills the column still gets one blank.
    std::size_t width = 2 + o.option.size();
    if (o.option == "--help" && !host.helpWord.empty()) {
      t.Blanks(2).Put(host.helpWord).Put(", ");
      width += host.helpWord.size() + 2;
    } else {
      t.Blanks(2);
    }
    t.Put(o.option).Blanks(width < kOptionColumn ? kOptionColumn - width : 1).Line(o.does);
  }
  return t.End().Put("The manual: ").Put(host.manual).End().View();
}

int AnswerCommandLine(host::Host& host, const CommandLineHost& facts, const CommandLine& line) {
  std::string_view text;
  host::Stream stream = host::Stream::output;
  switch (line.action) {
    case CommandLineAction::dialogue:
    case CommandLineAction::answers:
      return -1;
    case CommandLineAction::usage:
      text = UsageText(facts);
      break;
    case CommandLineAction::version:
      text = Text(facts.lineEnd).Line(kVersionLine).View();
      break;
    case CommandLineAction::usageError:
      text = UsageErrorText(facts, line);
      stream = host::Stream::error;
      break;
  }
  // Taken over for the writes alone: a closed pipe becomes their error, and
  // the interrupt key ends a write that waits.
  static host::InterruptFlag interrupt;
  host.InstallEventHandlers(interrupt, {});
  std::uint16_t error = 0;
  bool whole = WriteAllOf(host, host.Standard(stream), text, error);
  host.RestoreEventHandlers();
  // The interrupt is tested first, so it outranks both the usage error's status and a failed
  // write. The flag is asked too, because the key may come without making the write fail.
  if (error == host::kInterruptedCall || interrupt.Take()) return runtime::kExitInterrupted;
  if (line.action == CommandLineAction::usageError) return kUsageErrorStatus;
  return whole ? 0 : 1;
}

int RunCommandLine(host::Host& host, const CommandLineHost& facts, const CommandLine& line,
                   host::ShowOnStandardError show) {
  if (int status = AnswerCommandLine(host, facts, line); status >= 0) return status;
  // RunMainFlow does not return, so the dialogue below is reached only without answers, and the
  // function needs no return at its end.
  if (line.action == CommandLineAction::answers) RunMainFlow(host, {line.nombre, line.pasos, show});
  RunMainFlow(host);
}

}  // namespace tabrix::table
