/*
 * Gives the end-to-end tests their scratch directories, expected texts, screen searches and
 * complete runs of the program. A run goes through a PtySession: each answer is sent only once its
 * prompt is seen, then the exit is awaited, and only then are the file and the screen collected.
 * The expected tables are assembled from literal rows, independently of the constants the program
 * itself uses. The loop device helper runs losetup through RunWithoutTerminal and records a reason
 * when it cannot get a device.
 */
#include "e2e_support.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tabrix::e2e {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tabrix-e2e-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real path only after this
  // call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload taking an error code does not throw on a failed removal, which a destructor must
  // not let out.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets a test compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string TableHeader(std::string_view count) {
  // CrLfLines takes views, so this string has to stay alive until that call has copied it.
  std::string countLine = ";   Cantidad de pasos: " + std::string(count);
  return CrLfLines({
      "; ** Tabla de cosenos desde 0 hasta PI ***",
      countLine,
      ";   Escala desde 0 a 255 ",
      ";   Ejemplo: ",
      ";   ========  Cos(0) --> 255  ; Cos(PI/2) --> 128  ; Cos(PI) --> 0 ",
      "; ",
  });
}

std::string TableFooter() {
  std::string rule = "; " + std::string(44, '-');
  return CrLfLines({"; *** Fin de la tabla de cosenos ***", rule});
}

// Five steps are numbered 0 to 4, so the middle row is step 2, and it alone carries the marker
// ahead of its step text.
std::string FiveStepTable() {
  return TableHeader("5") +
         CrLfLines({
             "    Retlw 0xFF  ;   Paso=0",
             "    Retlw 0xDA  ;   Paso=1",
             "    Retlw 0x80  ; *** Mitad de la tabla   ;   Paso=2",
             "    Retlw 0x25  ;   Paso=3",
             "    Retlw 0x00  ;   Paso=4",
         }) +
         TableFooter();
}

std::string AsciiOnly(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '?';
    ++i;
    // A lead byte takes its continuation bytes with it: C2 BF becomes one '?'. A stray
    // continuation byte such as A8 is below C0 and becomes a '?' by itself.
    if (c >= 0xC0) {
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

std::vector<std::string> AsciiOnly(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(AsciiOnly(l));
  return out;
}

int FindRow(const std::vector<std::string>& lines, const std::regex& pattern) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (std::regex_match(lines[i], pattern)) return static_cast<int>(i);
  }
  return -1;
}

int FindRowContaining(const std::vector<std::string>& lines, std::string_view text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

SessionOptions InDirectory(const std::filesystem::path& dir, int columns, int rows) {
  SessionOptions options;
  options.setup.workingDirectory = dir;
  options.columns = columns;
  options.rows = rows;
  return options;
}

::testing::AssertionResult WaitForPrompt(PtySession& session, std::string_view prompt,
                                         const OtherOutput& other) {
  // The other output is optional, and an empty std::function throws when called, hence the test
  // before the call. The screen is searched first.
  bool seen = session.WaitUntil(
      [&] {
        return session.ScreenContains(prompt) ||
               (other && other().find(prompt) != std::string::npos);
      },
      kPromptTimeout);
  if (seen) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "the prompt \"" << prompt << "\" did not appear";
  if (!session.Running()) failure << "; the program " << session.WaitForExit(Millis(0));
  return failure << "\n" << session.Dump();
}

::testing::AssertionResult AnswerDialogue(PtySession& session, std::string_view nombre,
                                          std::string_view pasos, const OtherOutput& other) {
  // Each answer waits for its own prompt, and the first failure is returned without sending
  // anything further.
  if (auto r = WaitForPrompt(session, kNamePrompt, other); !r) return r;
  session.Send(std::string(nombre) + "\r");
  if (auto r = WaitForPrompt(session, kStepsPrompt, other); !r) return r;
  session.Send(std::string(pasos) + "\r");
  return ::testing::AssertionSuccess();
}

TableRun RunTable(const std::filesystem::path& dir, std::string_view nombre, std::string_view pasos,
                  std::vector<std::string> environment) {
  SessionOptions options = InDirectory(dir);
  options.setup.environment = std::move(environment);
  PtySession session(options);
  TableRun run;
  // EXPECT rather than ASSERT: a failed dialogue is recorded, yet the status, file and screen are
  // still gathered for the test to show.
  EXPECT_TRUE(AnswerDialogue(session, nombre, pasos));
  run.status = session.WaitForExit(kExitTimeout);
  run.file = ReadFile(dir / nombre);
  run.screen = session.Lines();
  return run;
}

LoopDevice::LoopDevice(const std::filesystem::path& image) {
  if (::geteuid() != 0) {
    reason_ = "setting up a loop device needs root";
    return;
  }
  for (const char* path : {"/usr/sbin/losetup", "/sbin/losetup"}) {
    if (::access(path, X_OK) == 0) {
      losetup_ = path;
      break;
    }
  }
  if (losetup_.empty()) {
    reason_ = "losetup is missing (the package mount)";
    return;
  }
  // Losetup runs the path found above, so the search has to come first.
  PlainResult r = Losetup({"--find", "--show", image.string()});
  if (!r.status.Exited(0)) {
    reason_ = "losetup could not set up a loop device: " + r.status.Describe() + " " + r.errors;
    return;
  }
  // Keeps the first line without its newline; with no newline, find gives npos and substr takes
  // the whole output.
  device_ = r.output.substr(0, r.output.find('\n'));
}

LoopDevice::~LoopDevice() { Detach(); }

void LoopDevice::Detach() {
  if (!device_.empty()) Losetup({"--detach", device_});
  // An empty name makes a second Detach do nothing, so the destructor may follow an explicit call.
  device_.clear();
}

PlainResult LoopDevice::Losetup(std::vector<std::string> arguments) const {
  ProgramSetup setup;
  setup.program = losetup_;
  setup.launcher.clear();  // a program of this machine
  setup.arguments = std::move(arguments);
  return RunWithoutTerminal(setup, "", kExitTimeout);
}

}  // namespace tabrix::e2e
