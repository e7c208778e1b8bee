// The ways the real program fails: a table file that cannot be created, a
// count that is not a number, a table of one step, a disk that fills up.
// Each ends after both questions with one error line (on a terminal, right
// below the step line), the error number as the exit status, and no
// closing lines.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>

#include "e2e_support.hpp"
#include "host/processor.hpp"

namespace tabrix::e2e {
namespace {

struct ErrorLine {
  int row = -1;
  std::string module;
  std::string position;
};

// Looks for "Runtime error NNN at MMMM:PPPP." right below the step line
// and the cursor at the start of the row after it.
::testing::AssertionResult ErrorLineBelowSteps(const PtySession& session, std::string_view pasos,
                                               std::string_view number, ErrorLine& found) {
  std::vector<std::string> lines = AsciiOnly(session.Lines());
  int steps = FindRowContaining(lines, "?Pasos? --> " + std::string(pasos));
  std::regex pattern("Runtime error " + std::string(number) + " at ([0-9A-F]{4}):([0-9A-F]{4})\\.");
  found.row = FindRow(lines, pattern);
  if (steps < 0 || found.row != steps + 1) {
    return ::testing::AssertionFailure()
           << "no error line " << number << " right below the step line\n"
           << session.Dump();
  }
  std::smatch m;
  std::regex_match(lines[static_cast<std::size_t>(found.row)], m, pattern);
  found.module = m[1].str();
  found.position = m[2].str();
  if (session.Cursor() != Position{found.row + 1, 0}) {
    return ::testing::AssertionFailure() << "the cursor is not at the start of the next row\n"
                                         << session.Dump();
  }
  if (FindRowContaining(lines, "Finaliz") >= 0) {
    return ::testing::AssertionFailure() << "closing lines after an error\n" << session.Dump();
  }
  return ::testing::AssertionSuccess();
}

struct FailureCase {
  const char* label;
  const char* nombre;
  const char* pasos;
  std::function<void(const std::filesystem::path&)> prepare;
  int status;
  const char* number;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class DialogueFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DialogueFailure, ErrorLineStatusAndNoFile) {
  TABRIX_NEEDS_TERMINAL();
  const FailureCase& c = GetParam();
  TempDir dir;
  if (c.prepare) c.prepare(dir.path());
  std::vector<std::string> before = FileNames(dir.path());

  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, c.nombre, c.pasos));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(c.status)) << status << "\n" << session.Dump();
  ErrorLine line;
  EXPECT_TRUE(ErrorLineBelowSteps(session, c.pasos, c.number, line));
  // Errors of the main flow's own statements are placed in module 0000.
  EXPECT_EQ(line.module, "0000");
  EXPECT_EQ(FileNames(dir.path()), before) << "the failure created or removed a file";
}

void MakeDirectory(const std::filesystem::path& dir) {
  std::filesystem::create_directory(dir / "sub");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DialogueFailure,
    ::testing::Values(FailureCase{"missing_directory", "nodir/x.inc", "5", nullptr, 3, "003"},
                      FailureCase{"directory_as_name", "sub", "5", MakeDirectory, 5, "005"},
                      FailureCase{"full_device", "/dev/full", "5", nullptr, 101, "101"},
                      FailureCase{"letters_as_count", "t.inc", "abc", nullptr, 106, "106"},
                      FailureCase{"digits_then_letters", "t.inc", "12abc", nullptr, 106, "106"},
                      FailureCase{"decimal_point", "t.inc", "1.5", nullptr, 106, "106"}),
    ByLabel{});

// One step divides zero by zero for its only row: the process ends before
// any of the row is written, and of the 185 header bytes only the first
// full block of 128 reached the disk.
struct OneStepCase {
  const char* label;
  std::vector<std::string> extraEnvironment;
  int status;
  const char* number;
  bool unitLocation;  // the arithmetic unit's own site: module not 0000, position below 10
};

void PrintTo(const OneStepCase& c, std::ostream* out) { *out << c.label; }

class OneStep : public ::testing::TestWithParam<OneStepCase> {};

// Where there is no unit, every value of 87 gets the software arithmetic,
// and its error.
OneStepCase OnThisHost(OneStepCase c) {
  if (!host::kUnitPresent && c.unitLocation) {
    c.status = 200;
    c.number = "200";
    c.unitLocation = false;
  }
  return c;
}

TEST_P(OneStep, HeaderBlockOnDiskAndArithmeticError) {
  TABRIX_NEEDS_TERMINAL();
  const OneStepCase c = OnThisHost(GetParam());
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  for (const auto& e : c.extraEnvironment) options.setup.environment.push_back(e);
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "T.INC", "1"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(c.status)) << status << "\n" << session.Dump();
  ErrorLine line;
  EXPECT_TRUE(ErrorLineBelowSteps(session, "1", c.number, line));
  if (c.unitLocation) {
    EXPECT_NE(line.module, "0000");
    EXPECT_EQ(line.position.substr(0, 3), "000") << "position " << line.position;
  } else {
    EXPECT_EQ(line.module, "0000");
  }
  std::string header = TableHeader("1");
  ASSERT_EQ(header.size(), 185u);
  EXPECT_EQ(ReadFile(dir / "T.INC"), header.substr(0, 128));
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, OneStep,
    ::testing::Values(OneStepCase{"probed_unit", {}, 207, "207", true},
                      OneStepCase{"unit_chosen", {"87=Y"}, 207, "207", true},
                      OneStepCase{"unit_chosen_lower_case", {"87=y"}, 207, "207", true},
                      OneStepCase{"software_chosen", {"87=N"}, 200, "200", false}),
    ByLabel{});

// With every descriptor the program may have in use, the create finds none
// free: error 4.
TEST(CreateFailure, NoFreeDescriptor) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(WaitForPrompt(session, kNamePrompt));
  // The program waits for the name: whatever it needs open is open now.
  int lowestFree = session.LowestFreeDescriptor();
  ASSERT_GE(lowestFree, 3);
  session.SetOpenFileLimit(static_cast<rlim_t>(lowestFree));
  ASSERT_TRUE(AnswerDialogue(session, "TABLA.INC", "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(4)) << status << "\n" << session.Dump();
  ErrorLine line;
  EXPECT_TRUE(ErrorLineBelowSteps(session, "5", "004", line));
  EXPECT_TRUE(FileNames(dir.path()).empty());
}

// Tables well over the limits below: about 3 kB and about 33 kB.
constexpr const char* kBigTable = "100";
constexpr const char* kHugeTable = "1000";

std::string ReferenceTable(const char* pasos) {
  TempDir dir;
  TableRun run = RunTable(dir.path(), "REF.INC", pasos);
  EXPECT_TRUE(run.status.Exited(0)) << run.status;
  return run.file.value_or("");
}

// A file size limit that falls inside a block: the write of that block is
// cut short, and the file keeps every byte the kernel took.
TEST(WriteFailure, FileSizeLimitKeepsEveryAcceptedByte) {
  TABRIX_NEEDS_TERMINAL();
  std::string reference = ReferenceTable(kBigTable);
  ASSERT_GT(reference.size(), 2000u);
  TempDir dir;
  SessionOptions options = InDirectory(dir.path());
  options.setup.limits.push_back({RLIMIT_FSIZE, 1000});
  PtySession session(options);
  ASSERT_TRUE(AnswerDialogue(session, "T.INC", kBigTable));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(101)) << status << "\n" << session.Dump();
  ErrorLine line;
  EXPECT_TRUE(ErrorLineBelowSteps(session, kBigTable, "101", line));
  EXPECT_EQ(ReadFile(dir / "T.INC"), reference.substr(0, 1000));
}

// The same failures of the system's without a terminal, each ended as its
// host can: with the number of the reason where the host gives reasons,
// 162 where it gives none, and by the system's signal where the host
// cannot keep a file size limit from ending the process. The error line
// is the whole standard output; a table file keeps every byte the system
// took.
TEST(WriteFailure, WithoutATerminalAsTheHostCan) {
  std::string reference;
  {
    TempDir dir;
    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    PlainResult r =
        RunWithoutTerminal(setup, std::string("REF.INC\n") + kBigTable + "\n", kExitTimeout);
    ASSERT_TRUE(r.status.Exited(0)) << r.status;
    reference = ReadFile(dir / "REF.INC").value_or("");
  }
  ASSERT_GT(reference.size(), 2000u);
  const std::regex errorLine("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  {
    SCOPED_TRACE("a full device, /dev/full");
    TempDir dir;
    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    PlainResult r = RunWithoutTerminal(setup, "/dev/full\n5\n", kExitTimeout);
    EXPECT_TRUE(r.status.Exited(HostError(101))) << r.status;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.output, m, errorLine)) << r.output;
    EXPECT_EQ(std::stoi(m[1].str()), HostError(101));
  }
  {
    SCOPED_TRACE("a file size limit inside a block");
    TempDir dir;
    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    setup.limits.push_back({RLIMIT_FSIZE, 1000});
    PlainResult r =
        RunWithoutTerminal(setup, std::string("T.INC\n") + kBigTable + "\n", kExitTimeout);
    if (kHostCatchesWriteEvents) {
      EXPECT_TRUE(r.status.Exited(HostError(101))) << r.status;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(r.output, m, errorLine)) << r.output;
      EXPECT_EQ(std::stoi(m[1].str()), HostError(101));
    } else {
      EXPECT_TRUE(r.status.Signalled(SIGXFSZ)) << r.status;
      EXPECT_EQ(r.output, "");
    }
    EXPECT_EQ(ReadFile(dir / "T.INC"), reference.substr(0, 1000));
  }
}

// A small file system of its own, mounted in a private mount namespace of
// this test process, unmounted when the test ends.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::filesystem::path& where) : where_(where) {
    if (::geteuid() != 0) {
      reason_ = "mounting a small file system needs root";
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
      reason_ = std::string("no private mount namespace: ") + std::strerror(errno);
      return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tabrix-full", where.c_str(), "tmpfs", 0, "size=8k") != 0) {
      reason_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string reason_;
};

TEST(WriteFailure, FullFileSystemKeepsEveryAcceptedByte) {
  TABRIX_NEEDS_TERMINAL();
  std::string reference = ReferenceTable(kHugeTable);
  TempDir dir;
  std::filesystem::path mountPoint = dir / "small";
  std::filesystem::create_directory(mountPoint);
  SmallFileSystem fs(mountPoint);
  if (!fs.mounted()) GTEST_SKIP() << fs.reason() << "; the full file system is not tested";
  struct statvfs info {};
  ASSERT_EQ(::statvfs(mountPoint.c_str(), &info), 0);
  std::size_t capacity = info.f_blocks * info.f_frsize;
  ASSERT_LT(capacity, reference.size()) << "the table fits: the test shows nothing";

  PtySession session(InDirectory(mountPoint));
  ASSERT_TRUE(AnswerDialogue(session, "T.INC", kHugeTable));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(101)) << status << "\n" << session.Dump();
  ErrorLine line;
  EXPECT_TRUE(ErrorLineBelowSteps(session, kHugeTable, "101", line));
  std::optional<std::string> file = ReadFile(mountPoint / "T.INC");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size(), capacity) << "every block the file system had room for";
  EXPECT_TRUE(*file == reference.substr(0, file->size()))
      << "the file is not the table's beginning";
}

// The name of a disk is refused as access denied, before anything is
// written over its first sectors.
TEST(CreateFailure, ABlockDeviceIsRefusedWith5AndLeftUntouched) {
  TABRIX_NEEDS_TERMINAL();
  TempDir dir;
  std::string before(64 * 1024, '\0');
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>('A' + i % 23);
  {
    std::FILE* f = std::fopen((dir / "disk.img").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(before.data(), 1, before.size(), f), before.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  LoopDevice loop(dir / "disk.img");
  if (loop.device().empty()) GTEST_SKIP() << loop.reason() << "; a block device is not tested";

  PtySession session(InDirectory(dir.path()));
  ASSERT_TRUE(AnswerDialogue(session, loop.device(), "5"));
  ExitStatus status = session.WaitForExit(kExitTimeout);
  EXPECT_TRUE(status.Exited(5)) << status << "\n" << session.Dump();
  ErrorLine line;
  EXPECT_TRUE(ErrorLineBelowSteps(session, "5", "005", line));
  loop.Detach();
  EXPECT_TRUE(ReadFile(dir / "disk.img") == before) << "the table went over the disk";
}

}  // namespace
}  // namespace tabrix::e2e
