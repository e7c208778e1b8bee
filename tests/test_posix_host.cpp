// The POSIX host over scripted system calls: retries, continued writes, the
// standard streams and the variables.

#include "host/posix/posix_host.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdlib.h>

#include <cerrno>
#include <deque>

#include <gtest/gtest.h>

namespace tabrix::host::posix {
namespace {

// Each write call takes the next scripted answer: a byte count, or -errno.
struct Script {
  static inline std::deque<long> writes;
  static inline std::vector<std::size_t> asked;
  static inline int openErrno = 0;
  static inline int openResult = 7;
  static inline int opens = 0;
  static inline int closes = 0;
  static inline mode_t statMode = S_IFREG;

  static int Open(const char*, int, mode_t) {
    ++opens;
    if (openErrno != 0) {
      errno = openErrno;
      openErrno = 0;  // the next try succeeds
      return -1;
    }
    return openResult;
  }
  static ssize_t Write(int, const void*, std::size_t count) {
    asked.push_back(count);
    long r = writes.empty() ? static_cast<long>(count) : writes.front();
    if (!writes.empty()) writes.pop_front();
    if (r < 0) {
      errno = static_cast<int>(-r);
      return -1;
    }
    return r;
  }
  static ssize_t Read(int, void*, std::size_t) { return 0; }
  static int Close(int) {
    ++closes;
    return 0;
  }
  static int Fstat(int, struct stat* info) {
    info->st_mode = statMode;
    return 0;
  }
  static int Fcntl(int, int, int) { return 0; }
  static void Reset() {
    writes.clear();
    asked.clear();
    openErrno = 0;
    openResult = 7;
    opens = 0;
    closes = 0;
  }
};

constexpr SystemCalls kScripted = {Script::Open,  Script::Write, Script::Read,
                                   Script::Close, Script::Fstat, Script::Fcntl};

class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override { Script::Reset(); }
  PosixHost host{kScripted};
  std::uint8_t block[128] = {};
};

TEST_F(PosixHostTest, CutShortWritesAreContinuedAndInterruptionsRetried) {
  Script::writes = {50, -EINTR, 30, 48};
  std::uint16_t written = 0;
  EXPECT_EQ(host.Write(HandleOf(7), block, 128, written), 0);
  EXPECT_EQ(written, 128);
  EXPECT_EQ(Script::asked, (std::vector<std::size_t>{128, 78, 78, 48}));
}

// Whatever the file or device: a device that says it is full (/dev/full)
// fails as a full disk does, and the bytes taken before are counted.
TEST_F(PosixHostTest, NoRoomLeftIs101WithTheBytesTaken) {
  for (int e : {ENOSPC, EDQUOT, EFBIG}) {
    Script::Reset();
    Script::writes = {100, -e};
    std::uint16_t written = 0;
    EXPECT_EQ(host.Write(HandleOf(7), block, 128, written), 101) << e;
    EXPECT_EQ(written, 100) << e;
  }
  Script::Reset();
  Script::writes = {0};
  std::uint16_t written = 9;
  EXPECT_EQ(host.Write(HandleOf(7), block, 128, written), 0);
  EXPECT_EQ(written, 0);
}

TEST_F(PosixHostTest, RefusedWriteReportsItsNumber) {
  Script::writes = {64, -EIO};
  std::uint16_t written = 0;
  EXPECT_EQ(host.Write(HandleOf(7), block, 128, written), 162);
  EXPECT_EQ(written, 64);
}

TEST_F(PosixHostTest, WriteOfNothingIsStillHandedOver) {
  std::uint16_t written = 1;
  EXPECT_EQ(host.Write(HandleOf(7), block, 0, written), 0);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(Script::asked, (std::vector<std::size_t>{0}));
}

TEST_F(PosixHostTest, CreateRetriesAnInterruptedOpenAndTranslatesRefusals) {
  Handle h{};
  Script::openErrno = EINTR;
  EXPECT_EQ(host.Create("x", h), 0);
  EXPECT_EQ(DescriptorOf(h), 7);
  EXPECT_EQ(Script::opens, 2);
  Script::openErrno = ENOENT;
  EXPECT_EQ(host.Create("x", h), 3);
  // Any descriptor the system gives is a handle, however high.
  Script::openResult = 70000;
  EXPECT_EQ(host.Create("x", h), 0);
  EXPECT_EQ(DescriptorOf(h), 70000);
  EXPECT_EQ(Script::closes, 0);
}

// A disk is never written: a block device is closed again at once and
// refused; character devices and FIFOs are taken.
TEST_F(PosixHostTest, ABlockDeviceIsRefusedWith5AfterTheOpen) {
  struct Case {
    mode_t mode;
    std::uint16_t error;
    int closes;
  } cases[] = {{S_IFBLK, 5, 1}, {S_IFCHR, 0, 0}, {S_IFIFO, 0, 0}, {S_IFREG, 0, 0}};
  for (const Case& c : cases) {
    Script::Reset();
    Script::statMode = c.mode;
    Handle h{};
    EXPECT_EQ(host.Create("x", h), c.error) << c.mode;
    EXPECT_EQ(Script::closes, c.closes) << c.mode;
  }
  Script::statMode = S_IFREG;
}

// An open or a write that waits and is cut short by the interrupt key
// says so; cut short by anything else, it is made again.
TEST_F(PosixHostTest, ACallCutShortByTheInterruptKeySaysSo) {
  InterruptFlag flag;
  host.InstallEventHandlers(flag, {});
  Handle h{};
  std::uint16_t written = 0;
  Script::openErrno = EINTR;
  Script::writes = {-EINTR};
  EXPECT_EQ(host.Create("x", h), 0);
  EXPECT_EQ(host.Write(HandleOf(7), block, 128, written), 0);
  EXPECT_EQ(written, 128);

  flag.Raise();
  Script::Reset();
  Script::openErrno = EINTR;
  Script::writes = {50, -EINTR};
  EXPECT_EQ(host.Create("x", h), kInterruptedCall);
  EXPECT_EQ(Script::opens, 1);
  EXPECT_EQ(host.Write(HandleOf(7), block, 128, written), kInterruptedCall);
  EXPECT_EQ(written, 50);
  EXPECT_TRUE(flag.Raised()) << "the run-time, not the host, takes the key";
  host.RestoreEventHandlers();
}

TEST_F(PosixHostTest, TheStandardStreamsAreTheirDescriptors) {
  EXPECT_EQ(DescriptorOf(host.Standard(Stream::input)), 0);
  EXPECT_EQ(DescriptorOf(host.Standard(Stream::output)), 1);
  EXPECT_EQ(DescriptorOf(host.Standard(Stream::error)), 2);
}

// A name no shell can set (87) is found too, and of two strings of one name
// the first counts: the environment as a program's exec can hand it over.
TEST_F(PosixHostTest, AVariableIsTheFirstOfItsName) {
  char other[] = "TABRIX_TEST_VARIABLE=one";
  char first[] = "87=Y";
  char second[] = "87=N";
  char* strings[] = {other, first, second, nullptr};
  char** saved = environ;
  environ = strings;
  const char* unit = host.Variable("87");
  const char* named = host.Variable("TABRIX_TEST_VARIABLE");
  const char* prefix = host.Variable("TABRIX_TEST_VARIABL");
  const char* shorter = host.Variable("8");
  environ = saved;
  EXPECT_STREQ(unit, "Y");
  EXPECT_STREQ(named, "one");
  EXPECT_EQ(prefix, nullptr);
  EXPECT_EQ(shorter, nullptr);
}

TEST_F(PosixHostTest, PipesAndSocketsTakeTextLikeDevices) {
  struct Case {
    mode_t mode;
    bool device;
  } cases[] = {
      {S_IFREG, false}, {S_IFCHR, true}, {S_IFIFO, true}, {S_IFSOCK, true}, {S_IFBLK, false}};
  for (const Case& c : cases) {
    Script::statMode = c.mode;
    EXPECT_EQ(host.IsUnbufferedDevice(HandleOf(7)), c.device) << c.mode;
  }
}

}  // namespace
}  // namespace tabrix::host::posix
