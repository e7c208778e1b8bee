#pragma once
// What the end-to-end tests share: a scratch directory per test, reading
// files back, the text of the expected table files, and answering the two
// questions of the dialogue in a way that does not depend on how the
// console draws them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "pty_session.hpp"

namespace tabrix::e2e {

constexpr Millis kPromptTimeout{10000};
constexpr Millis kExitTimeout{30000};

// The prompts without their first glyph (the inverted question mark), which
// each console renders its own way.
constexpr std::string_view kNamePrompt = "Nombre? --> ";
constexpr std::string_view kStepsPrompt = "Pasos? --> ";

// Names parameterised cases by their label field.
struct ByLabel {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& p) const {
    return p.param.label;
  }
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or nothing when it does not exist.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// The names in a directory, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& dir);

// The lines, each followed by CR LF.
std::string CrLfLines(std::initializer_list<std::string_view> lines);

// The six header lines of a table file whose count is written as count, and
// the two footer lines, CR LF after each.
std::string TableHeader(std::string_view count);
std::string TableFooter();

// The complete table file for 5 steps, 437 bytes.
std::string FiveStepTable();

// The line with every character outside ASCII (and every byte that is not
// UTF-8) replaced by one '?'.
std::string AsciiOnly(std::string_view utf8);
std::vector<std::string> AsciiOnly(const std::vector<std::string>& lines);

// The index of the first line that matches the whole pattern, or -1.
int FindRow(const std::vector<std::string>& lines, const std::regex& pattern);
int FindRowContaining(const std::vector<std::string>& lines, std::string_view text);

// Options for a session run in the directory on a terminal of the size.
SessionOptions InDirectory(const std::filesystem::path& dir, int columns = 80, int rows = 25);

// More output than the screen to look for prompts in, when the program's
// standard output is redirected (the current contents of a file or pipe).
using OtherOutput = std::function<std::string()>;

// Waits for the prompt on the screen or in the other output.
::testing::AssertionResult WaitForPrompt(PtySession& session, std::string_view prompt,
                                         const OtherOutput& other = {});

// Answers both questions: waits for each prompt, then types the answer and
// Enter (CR).
::testing::AssertionResult AnswerDialogue(PtySession& session, std::string_view nombre,
                                          std::string_view pasos, const OtherOutput& other = {});

// One complete run on an 80x25 terminal in dir: the answers, the end, and
// the file named nombre as it was left.
struct TableRun {
  ExitStatus status;
  std::optional<std::string> file;
  std::vector<std::string> screen;
};
TableRun RunTable(const std::filesystem::path& dir, std::string_view nombre, std::string_view pasos,
                  std::vector<std::string> environment = DefaultEnvironment());

// A loop device over an image file (losetup, from the package mount),
// detached at the end; device() is empty, and reason() says why, where
// none can be made (not root, no losetup).
class LoopDevice {
 public:
  explicit LoopDevice(const std::filesystem::path& image);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& device() const { return device_; }
  const std::string& reason() const { return reason_; }

  // Whatever reached the device is in the image file once it is detached.
  void Detach();

 private:
  PlainResult Losetup(std::vector<std::string> arguments) const;

  std::string losetup_;
  std::string device_;
  std::string reason_;
};

}  // namespace tabrix::e2e
