// Seeded random keystroke sessions on a real terminal.
//
// Each session types a random name line and a random step line into the
// real program: printable text, the editing keys, cursor and function keys
// and other escape sequences, characters of the terminal's encoding with
// and without a place in code page 437, broken encodings, control keys,
// resizes, lines far longer than the editor takes, and now and then the
// break key. A model of the line editor, kept here from what the keys are
// documented to do, says what each line holds; from that the session's end
// is predicted exactly: its status, the file it made and under which name,
// and the table in it. Every session must give the terminal's settings back.
//
//   TABRIX_RANDOM_SESSIONS  the number of sessions (200)
//   TABRIX_RANDOM_SEED      the first session's seed; session i uses seed + i
//   TABRIX_RANDOM_JOBS      sessions run at once (4)
//
// A failing session is reported with its seed and the keys it typed, so
// that TABRIX_RANDOM_SEED=<seed> TABRIX_RANDOM_SESSIONS=1 runs it alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e_support.hpp"
#include "host/processor.hpp"

namespace tabrix::e2e {
namespace {

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoul(v, nullptr, 10);
}

// ---- The model of the line editor ------------------------------------------

constexpr int kLineMax = 126;

// One line buffer for the whole dialogue, as the console keeps it: a line
// is typed over what the earlier lines left, and recall reaches back into
// it up to the end of the previous line or the furthest the new line has
// reached.
struct EditorModel {
  std::uint8_t buffer[kLineMax + 2] = {};
  int n = 0;
  int recallEnd = 0;

  void StartLine(int previousLineBytes) {
    n = 0;
    recallEnd = previousLineBytes;
  }
  void Char(std::uint8_t code) {
    if (n == kLineMax) return;
    buffer[n++] = code;
    recallEnd = std::max(recallEnd, n);
  }
  void EraseOne() {
    if (n > 0) --n;
  }
  void EraseAll() { n = 0; }
  bool RecallOne() {
    if (n >= recallEnd || n >= kLineMax || buffer[n] < 32) return false;
    ++n;
    return true;
  }
  void RecallAll() {
    while (RecallOne()) {
    }
  }
  // Ends the line: its characters, and the bytes it takes with its CR LF.
  std::string Enter() {
    buffer[n] = 13;
    buffer[n + 1] = 10;
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
};

// ---- Keys ---------------------------------------------------------------------

struct Key {
  enum Kind {
    chars,      // codes typed (possibly none: a character without a code)
    eraseOne,   // Backspace (0x7F), Ctrl-H, Ctrl-S
    eraseAll,   // Ctrl-A, or Esc taken as a key within a sequence
    loneEsc,    // Esc alone: erases once the console's short wait runs out
    recallOne,  // Ctrl-D
    recallAll,  // Ctrl-F
    ignored,    // keys without a character
    resize,
    breakKey,  // Ctrl-C
    enter,
  } kind;
  std::string bytes;
  std::vector<std::uint8_t> codes;  // for chars
  int columns = 0;                  // for resize
  int rows = 0;
};

// Characters of the terminal's encoding (UTF-8) and their code page 437
// codes; -1: code page 437 has no such character, so it is ignored.
struct Foreign {
  const char* utf8;
  int code;
};
constexpr Foreign kForeign[] = {
    {"\u00f1", 0xA4}, {"\u00e1", 0xA0}, {"\u20ac", -1},     {"\u00fc", 0x81},
    {"\u00d1", 0xA5}, {"\u00e9", 0x82}, {"\u00bf", 0xA8},   {"\u00bd", 0xAB},
    {"\u00df", 0xE1}, {"\u03b2", 0xE1},  // the Greek beta is taken for the sharp s
    {"\u2302", 0x7F}, {"\u00a0", 0xFF}, {"\U0001F600", -1}, {"\u4e2d", -1},
    {"\u2591", 0xB0},
};

// The glyph of a code in the file name: UTF-8 of its code page 437 character.
std::string NameBytes(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  static const std::map<int, std::string> glyphs = {
      {0xA4, "\u00f1"}, {0xA0, "\u00e1"}, {0x81, "\u00fc"}, {0xA5, "\u00d1"},
      {0x82, "\u00e9"}, {0xA8, "\u00bf"}, {0xAB, "\u00bd"}, {0xE1, "\u00df"},
      {0x7F, "\u2302"}, {0xFF, "\u00a0"}, {0xB0, "\u2591"},
  };
  auto it = glyphs.find(code);
  return it == glyphs.end() ? std::string("<?>") : it->second;
}

// Sequences the key decoder takes as keys without a character.
const char* const kSequences[] = {
    "\x1b[A",  "\x1b[B",       "\x1b[C",    "\x1b[D",        "\x1bOP",    "\x1bOQ",
    "\x1bOS",  "\x1b[15~",     "\x1b[24~",  "\x1b[1;5C",     "\x1b[3~",   "\x1b[2~",
    "\x1b[[A", "\x1b[[E",      "\x1b[200~", "\x1b[<0;12;5M", "\x1b[3;7R", "\x1bO5P",
    "\x1bx",   "\x1b\xc3\xb1", "\x1b[1;2H", "\x1b[?1;2c",    "\x1b[6;5~", "\x1b[ q",
};

// Control keys with no action: NUL, Ctrl-B, Ctrl-E, Ctrl-G, Tab, LF,
// Ctrl-K, Ctrl-L, Ctrl-N ... Ctrl-Z, Ctrl-\, Ctrl-], Ctrl-^, Ctrl-_.
const std::uint8_t kIgnoredControls[] = {0x00, 0x02, 0x05, 0x07, 0x09, 0x0A, 0x0B, 0x0C,
                                         0x0E, 0x0F, 0x10, 0x11, 0x12, 0x14, 0x15, 0x16,
                                         0x17, 0x18, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F};

const std::string kNameAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+=,;'~!@#%^&()[]{} "
    "$*?\"`|<>\\";
const std::string kStepAlphabet = "0123456789 0123456789 -x";

class KeyMaker {
 public:
  explicit KeyMaker(std::uint64_t seed) : rng_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }

  Key Text(const std::string& alphabet, int length) {
    Key k{Key::chars, {}, {}};
    for (int i = 0; i < length; ++i) {
      char c = alphabet[static_cast<std::size_t>(Below(static_cast<int>(alphabet.size())))];
      k.bytes += c;
      k.codes.push_back(static_cast<std::uint8_t>(c));
    }
    return k;
  }

  Key Literal(const std::string& text) {
    Key k{Key::chars, text, {}};
    for (char c : text) k.codes.push_back(static_cast<std::uint8_t>(c));
    return k;
  }

  // One random key (or a run of keys that the console takes as typed).
  Key Any(const std::string& alphabet, bool allowResize) {
    int r = Below(100);
    if (r < 34) return Text(alphabet, 1 + Below(8));
    if (r < 42) {
      const Foreign& f = kForeign[Below(static_cast<int>(std::size(kForeign)))];
      Key k{Key::chars, f.utf8, {}};
      if (f.code >= 0) k.codes.push_back(static_cast<std::uint8_t>(f.code));
      return k;
    }
    if (r < 45) {
      // Broken encodings: a lone continuation byte is no character; a lead
      // byte cut off by a printable one leaves that one.
      if (Chance(50)) return {Key::chars, "\x80", {}};
      return {Key::chars,
              "\xc3"
              "a",
              {'a'}};
    }
    if (r < 55) {
      static const char kErase[] = {'\x7f', '\x08', '\x13'};
      return {Key::eraseOne, std::string(1, kErase[Below(3)]), {}};
    }
    if (r < 58) return {Key::eraseAll, "\x01", {}};
    if (r < 60) return {Key::eraseAll, "\x1b\x1b[A", {}};  // Esc, then Alt-Up
    if (r < 63) return {Key::loneEsc, "\x1b", {}};
    if (r < 68) return {Key::recallOne, "\x04", {}};
    if (r < 72) return {Key::recallAll, "\x06", {}};
    if (r < 80) {
      return {Key::ignored, kSequences[Below(static_cast<int>(std::size(kSequences)))], {}};
    }
    if (r < 86) {
      char c =
          static_cast<char>(kIgnoredControls[Below(static_cast<int>(std::size(kIgnoredControls)))]);
      return {Key::ignored, std::string(1, c), {}};
    }
    if (r < 90 && allowResize) {
      Key k{Key::resize, {}, {}};
      k.columns = 40 + Below(100);
      k.rows = 8 + Below(40);
      return k;
    }
    if (r < 94) return Text(alphabet, 60 + Below(140));  // far past the line's end
    return Text(alphabet, 1 + Below(3));
  }

  // The keys of the name line, Enter excluded.
  std::vector<Key> NameLine() {
    std::vector<Key> keys;
    int start = Below(100);
    if (start < 8) {
      keys.push_back(Literal("nodir/"));
    } else if (start < 12) {
      keys.push_back(Literal("sub"));
      if (Chance(50)) return keys;
    } else if (start < 15) {
      keys.push_back(Literal(Chance(50) ? "." : ".."));
      return keys;
    } else if (start < 19) {
      return keys;  // empty: the table goes to the terminal
    }
    int count = 1 + Below(14);
    for (int i = 0; i < count; ++i) keys.push_back(Any(kNameAlphabet, true));
    return keys;
  }

  // A count as one might type it, then a few keys of noise.
  std::vector<Key> StepLine() {
    static const char* const kCounts[] = {
        "5",
        "0",
        "1",
        "2",
        "-3",
        "+40",
        "$1F",
        "$",
        "-",
        "65541",
        "32768",
        "-32768",
        "70000",
        "abc",
        "12abc",
        "1.5",
        "  12 x",
        "   ",
        "",
        "000000000000000000000000000000000005",
        "00000000000000000000000000000007",
        "$FFFF0003",
        "2147483648",
        "-2147483648",
    };
    std::vector<Key> keys;
    if (Chance(60)) {
      keys.push_back(Literal(kCounts[Below(static_cast<int>(std::size(kCounts)))]));
    } else {
      keys.push_back(Literal(std::to_string(Below(600))));
    }
    int noise = Chance(60) ? 0 : 1 + Below(4);
    for (int i = 0; i < noise; ++i) keys.push_back(Any(kStepAlphabet, true));
    return keys;
  }

 private:
  std::mt19937_64 rng_;
};

// ---- What the program must do with the lines -------------------------------

// The word the number is read from: blanks and whole blank lines skipped,
// then at most 32 bytes up to the next blank. Nothing when every line so
// far is blank: the program waits for another.
std::optional<std::string> CountWord(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::size_t i = 0;
    while (i < line.size() && static_cast<std::uint8_t>(line[i]) <= ' ') ++i;
    if (i == line.size()) continue;
    std::size_t end = i;
    while (end < line.size() && static_cast<std::uint8_t>(line[end]) > ' ' && end - i < 32) ++end;
    return line.substr(i, end - i);
  }
  return std::nullopt;
}

// A decimal number in 32 bits, or $ and hexadecimal digits, each with an
// optional sign; nothing when the word is no number.
std::optional<std::int64_t> NumberOf(const std::string& word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  if (i < word.size() && word[i] == '$') {
    // Leading zeros are free; the pattern must fit in 32 bits.
    std::string digits = word.substr(i + 1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      v = v * 16 + static_cast<std::uint64_t>(std::stoi(std::string(1, c), nullptr, 16));
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    auto pattern = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  }
  std::string digits = word.substr(i);
  if (digits.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (!negative && v > 2147483647LL) return std::nullopt;
  return negative ? -v : v;
}

// The name the file is made under: the first 79 characters, each as its
// glyph in UTF-8.
std::string FileNameFor(const std::string& line) {
  std::string name;
  for (std::size_t i = 0; i < line.size() && i < 79; ++i) {
    name += NameBytes(static_cast<std::uint8_t>(line[i]));
  }
  return name;
}

struct Prediction {
  int status = 0;
  std::optional<std::string> fileName;  // the file made, in the directory
  int steps = 0;                        // the count in 16 bits
};

// The status of a table of one step: its only row divides zero by zero, an
// invalid operation of the unit that the program probes for; without one,
// the software arithmetic's error.
constexpr int kOneStepStatus = host::kUnitPresent ? 207 : 200;

Prediction Predict(bool broke, const std::string& name, const std::vector<std::string>& stepLines) {
  Prediction p;
  if (broke) {
    p.status = 255;
    return p;
  }
  std::optional<std::string> word = CountWord(stepLines);
  std::optional<std::int64_t> number = word ? NumberOf(*word) : std::nullopt;
  if (!number) {
    p.status = 106;
    return p;
  }
  p.steps = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<std::uint64_t>(*number) & 0xFFFF));
  std::string fileName = FileNameFor(name);
  if (fileName.empty()) {
    p.status = p.steps == 1 ? kOneStepStatus : 0;  // to the terminal
    return p;
  }
  std::size_t slash = fileName.find('/');
  if (slash != std::string::npos) {
    // Only "nodir/" puts a slash in a name, and that directory is missing.
    p.status = slash + 1 == fileName.size() ? 5 : 3;
    return p;
  }
  if (fileName == "." || fileName == ".." || fileName == "sub") {
    p.status = 5;
    return p;
  }
  p.fileName = fileName;
  p.status = p.steps == 1 ? kOneStepStatus : 0;
  return p;
}

// The table for the count, checked by its shape: the header and footer
// exactly, then one row per step in order, values falling from FF to 00,
// the marker on the middle row alone.
std::string CheckTable(const std::string& file, int steps) {
  if (steps == 1) {
    // The only row divides by zero: the first full block of the header.
    return file == TableHeader("1").substr(0, 128) ? "" : "not the header's first block";
  }
  std::string header = TableHeader(std::to_string(steps));
  std::string footer = TableFooter();
  if (file.size() < header.size() + footer.size() || file.compare(0, header.size(), header) != 0) {
    return "the header is not that of " + std::to_string(steps) + " steps";
  }
  if (file.compare(file.size() - footer.size(), footer.size(), footer) != 0) return "no footer";
  std::string rows = file.substr(header.size(), file.size() - header.size() - footer.size());
  int rowCount = std::max(steps, 0);
  int middle = steps / 2 - (steps % 2 == 0 ? 1 : 0);
  static const std::regex row(
      R"(    Retlw 0x([0-9A-F]{2})(  ; \*\*\* Mitad de la tabla )?  ;   Paso=(\d+))");
  std::istringstream in(rows);
  std::string line;
  int index = 0;
  int previous = 256;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '\r') return "a row without CR LF";
    line.pop_back();
    std::smatch m;
    if (!std::regex_match(line, m, row)) return "row " + std::to_string(index) + ": " + line;
    int value = std::stoi(m[1].str(), nullptr, 16);
    if (std::stoi(m[3].str()) != index) return "row " + std::to_string(index) + " out of order";
    if (m[2].matched != (index == middle)) return "the marker on row " + std::to_string(index);
    if (value > previous) return "row " + std::to_string(index) + " rises";
    if ((index == 0 && value != 0xFF) || (index == rowCount - 1 && value != 0)) {
      return "row " + std::to_string(index) + " is " + m[1].str();
    }
    previous = value;
    ++index;
  }
  return index == rowCount ? "" : std::to_string(index) + " rows";
}

// ---- One session ---------------------------------------------------------------

struct SessionResult {
  std::uint64_t seed = 0;
  int status = -1;
  bool ok = false;
  std::string failure;
  std::string keysTyped;  // printable log of the keys
};

std::string Printable(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

constexpr Millis kSessionPrompt{10000};

// Pumps until the terminal has shown nothing new for a little while.
void WaitQuiet(PtySession& s) {
  std::size_t seen = s.TerminalOutput().size();
  auto quietSince = std::chrono::steady_clock::now();
  s.WaitUntil(
      [&] {
        auto now = std::chrono::steady_clock::now();
        if (s.TerminalOutput().size() != seen) {
          seen = s.TerminalOutput().size();
          quietSince = now;
        }
        return now - quietSince >= Millis(15);
      },
      Millis(1000));
}

bool WaitForOutput(PtySession& s, std::size_t from, std::string_view text) {
  return s.WaitUntil([&] { return s.TerminalOutput().find(text, from) != std::string::npos; },
                     kSessionPrompt);
}

class Session {
 public:
  Session(std::uint64_t seed, const std::filesystem::path& dir) : keys_(seed), dir_(dir) {}

  // Types the line's keys into the model and the terminal; false after the
  // break key.
  bool Play(PtySession& s, const std::vector<Key>& keys, std::string& failure) {
    for (const Key& k : keys) {
      switch (k.kind) {
        case Key::chars:
          for (std::uint8_t c : k.codes) model_.Char(c);
          break;
        case Key::eraseOne:
          model_.EraseOne();
          break;
        case Key::eraseAll:
          model_.EraseAll();
          break;
        case Key::loneEsc:
          if (model_.n == 0) continue;  // its effect could not be seen
          model_.EraseAll();
          break;
        case Key::recallOne:
          model_.RecallOne();
          break;
        case Key::recallAll:
          model_.RecallAll();
          break;
        case Key::ignored:
        case Key::enter:
          break;
        case Key::resize:
          log_ += "<resize " + std::to_string(k.columns) + "x" + std::to_string(k.rows) + ">";
          s.Resize(k.columns, k.rows);
          s.Pump(Millis(5));
          continue;
        case Key::breakKey:
          break;
      }
      log_ += "<" + Printable(k.bytes) + ">";
      if (k.kind == Key::loneEsc) {
        // Alone, and taken alone: the echo of its erase (which always holds
        // a backspace) shows the console's short wait has run out.
        WaitQuiet(s);
        std::size_t from = s.TerminalOutput().size();
        s.Send(k.bytes);
        if (!WaitForOutput(s, from, "\b")) {
          failure = "a lone Esc did not erase the line";
          return false;
        }
        continue;
      }
      s.Send(k.bytes);
      s.Pump(Millis(2));
    }
    return true;
  }

  SessionResult Run(std::uint64_t seed) {
    SessionResult r;
    r.seed = seed;
    std::filesystem::create_directory(dir_ / "sub");
    int columns = 40 + keys_.Below(100);
    int rows = 8 + keys_.Below(40);
    PtySession s(InDirectory(dir_, columns, rows));
    log_ = "<" + std::to_string(columns) + "x" + std::to_string(rows) + ">";

    auto fail = [&](const std::string& why) {
      r.failure = why;
      r.keysTyped = log_;
      return r;
    };
    if (!WaitForOutput(s, 0, kNamePrompt)) return fail("no name prompt");

    bool broke = false;
    std::vector<Key> nameKeys = keys_.NameLine();
    if (keys_.Chance(3))
      nameKeys.insert(nameKeys.begin() + keys_.Below(static_cast<int>(nameKeys.size()) + 1),
                      Key{Key::breakKey, "\x03", {}});
    std::string failure;
    std::string name;
    std::vector<std::string> stepLines;
    model_.StartLine(0);
    auto breakAt = std::find_if(nameKeys.begin(), nameKeys.end(),
                                [](const Key& k) { return k.kind == Key::breakKey; });
    if (breakAt != nameKeys.end()) {
      nameKeys.erase(breakAt + 1, nameKeys.end());
      broke = true;
    }
    if (!Play(s, nameKeys, failure)) return fail(failure);
    if (!broke) {
      std::size_t from = s.TerminalOutput().size();
      s.Send("\r");
      log_ += "<CR>";
      name = model_.Enter();
      if (!WaitForOutput(s, from, kStepsPrompt)) return fail("no step prompt");
      // A blank step line is read past: the count comes from the next one.
      for (int line = 0; line < 3 && !broke; ++line) {
        model_.StartLine(line == 0 ? static_cast<int>(name.size()) + 2
                                   : static_cast<int>(stepLines.back().size()) + 2);
        // After two blank lines, one that is not.
        std::vector<Key> stepKeys =
            line < 2 ? keys_.StepLine() : std::vector<Key>{keys_.Literal("9")};
        if (line < 2 && keys_.Chance(3)) {
          stepKeys.push_back(Key{Key::breakKey, "\x03", {}});
          broke = true;
        }
        if (!Play(s, stepKeys, failure)) return fail(failure);
        if (broke) break;
        s.Send("\r");
        log_ += "<CR>";
        stepLines.push_back(model_.Enter());
        if (CountWord(stepLines)) break;
      }
    }

    Prediction p = Predict(broke, name, stepLines);
    ExitStatus status = s.WaitForExit(kExitTimeout);
    r.status = status.how == ExitStatus::How::exited ? status.code : -1;
    std::ostringstream why;
    if (!status.Exited(p.status)) why << "status: " << status << ", expected " << p.status << "; ";
    termios after = s.CurrentSettings();
    if (!SameSettings(after, s.SettingsAtStart())) {
      why << "terminal settings not given back: " << DescribeSettings(after) << "; ";
    }
    std::vector<std::string> expectedNames = {"sub"};
    if (p.fileName) expectedNames.push_back(*p.fileName);
    std::sort(expectedNames.begin(), expectedNames.end());
    std::vector<std::string> names = FileNames(dir_);
    if (names != expectedNames) {
      why << "files:";
      for (const auto& n : names) why << " [" << Printable(n) << "]";
      why << ", expected:";
      for (const auto& n : expectedNames) why << " [" << Printable(n) << "]";
      why << "; ";
    } else if (p.fileName) {
      std::string table = ReadFile(dir_ / *p.fileName).value_or("");
      std::string wrong = CheckTable(table, p.steps);
      if (!wrong.empty()) why << "table: " << wrong << "; ";
    }
    if (p.status == 0) {
      // The closing lines show the name of the file created, the first 79
      // characters of the name line; the console's own wraps aside.
      std::string out = s.TerminalOutput();
      std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
      std::size_t at = out.rfind("archivo:");
      std::string shown = at == std::string::npos ? std::string() : out.substr(at + 8);
      std::string expected(9, ' ');
      for (char c : name.substr(0, 79)) expected += NameBytes(static_cast<std::uint8_t>(c));
      if (shown != expected) {
        why << "the closing line shows [" << Printable(shown) << "], expected ["
            << Printable(expected) << "]; ";
      }
    }
    if (!why.str().empty()) {
      why << "name line [" << Printable(name) << "], step lines";
      for (const auto& l : stepLines) why << " [" << Printable(l) << "]";
      return fail(why.str() + "\n" + s.Dump());
    }
    r.ok = true;
    return r;
  }

 private:
  KeyMaker keys_;
  EditorModel model_;
  std::filesystem::path dir_;
  std::string log_;
};

TEST(RandomSessions, PredictedEndAndTerminalGivenBack) {
  TABRIX_NEEDS_TERMINAL();
  const unsigned long sessions = EnvNumber("TABRIX_RANDOM_SESSIONS", 200);
  const std::uint64_t seed = EnvNumber("TABRIX_RANDOM_SEED", 20261222);
  const unsigned long jobs = std::max(1ul, EnvNumber("TABRIX_RANDOM_JOBS", 4));

  std::vector<SessionResult> results(sessions);
  std::atomic<unsigned long> next{0};
  auto worker = [&] {
    for (unsigned long i = next++; i < sessions; i = next++) {
      std::uint64_t s = seed + i;
      try {
        TempDir dir;
        results[i] = Session(s, dir.path()).Run(s);
      } catch (const std::exception& e) {
        results[i].seed = s;
        results[i].failure = std::string("the session could not run: ") + e.what();
      }
    }
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (unsigned long j = 0; j < jobs; ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int failures = 0;
  std::map<int, int> byStatus;
  for (const SessionResult& r : results) {
    ++byStatus[r.status];
    if (r.ok) continue;
    ++failures;
    ADD_FAILURE() << "session with seed " << r.seed << ": " << r.failure
                  << "\nkeys: " << r.keysTyped;
  }
  std::string statuses;
  for (const auto& [status, count] : byStatus) {
    statuses += " " + std::to_string(status) + ":" + std::to_string(count);
  }
  std::printf(
      "[ random   ] sessions: %lu, failures: %d, seed %llu, %lu at once, %.1f s; by status:%s\n",
      sessions, failures, static_cast<unsigned long long>(seed), jobs, seconds, statuses.c_str());
  RecordProperty("sessions", static_cast<int>(sessions));
  RecordProperty("failures", failures);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tabrix::e2e
