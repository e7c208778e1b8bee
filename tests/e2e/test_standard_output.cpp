// An empty name sends the table to the standard output. Redirected to a
// file or a pipe, the output carries the table's bytes unchanged, once;
// whether the dialogue goes there too depends on the console, so the
// prompts are looked for on the screen and in the output alike.

#include <gtest/gtest.h>

#include "e2e_support.hpp"

namespace tabrix::e2e {
namespace {

std::size_t Occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(StandardOutput, EmptyNameToFile) {
  TempDir dir;
  std::filesystem::path out = dir / "out.bin";
  SessionOptions options = InDirectory(dir.path());
  options.output = StandardOutput::file;
  options.outputFile = out;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "", "5", [&] { return ReadFile(out).value_or(""); }));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();

  std::string written = ReadFile(out).value_or("");
  EXPECT_EQ(Occurrences(written, FiveStepTable()), 1u) << "standard output:\n" << written;
  EXPECT_EQ(Occurrences(written, "Retlw"), 5u);
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(StandardOutput, EmptyNameToPipe) {
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.output = StandardOutput::pipe;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "", "5", [&] { return session.CapturedOutput(); }));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();

  const std::string& written = session.CapturedOutput();
  EXPECT_EQ(Occurrences(written, FiveStepTable()), 1u) << "standard output:\n" << written;
  EXPECT_EQ(Occurrences(written, "Retlw"), 5u);
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// A longer table through a redirected standard output: all of it arrives,
// in order, for a table well over one block.
TEST(StandardOutput, LongTableToFileArrivesWhole) {
  TempDir refDir;
  TableRun reference = RunTable(refDir.path(), "REF.INC", "300");
  ASSERT_TRUE(reference.status.Exited(0)) << reference.status;
  ASSERT_TRUE(reference.file.has_value());

  TempDir dir;
  std::filesystem::path out = dir / "out.bin";
  SessionOptions options = InDirectory(dir.path());
  options.output = StandardOutput::file;
  options.outputFile = out;
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "", "300", [&] { return ReadFile(out).value_or(""); }));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(0)) << status << "\n" << session.Dump();
  std::string written = ReadFile(out).value_or("");
  EXPECT_EQ(Occurrences(written, *reference.file), 1u);
  EXPECT_EQ(Occurrences(written, "Retlw"), 300u);
}

}  // namespace
}  // namespace tabrix::e2e
