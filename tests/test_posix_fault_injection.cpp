// The complete runs of the fault tests, with the table file written through
// PosixHost over scripted system calls on a real file: an interrupted or
// cut-short call must be continued so that the file comes out complete,
// and the host's own error codes must reach the exit status through the
// same path as the fake host's numbers.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fake_host.hpp"
#include "fault_runs.hpp"
#include "host/posix/posix_host.hpp"
#include "table/main_flow.hpp"

namespace tabrix::table {
namespace {

using namespace fault_runs;  // NOLINT(google-build-using-namespace): the runs' vocabulary

// The system calls of PosixHost: the real ones on a real file, but for the
// one call a test disturbs.
struct Disturbed {
  enum class Target { open, write, close };
  enum class Effect {
    interrupted,    // -1, EINTR, nothing done
    wouldBlock,     // -1, EAGAIN, nothing done
    cutShort,       // half the bytes written for real, their count returned
    fullAfterHalf,  // half written; the next write finds no room
    keyCutShort,    // half written: the interrupt key came while it waited
    error,          // -1 with errnoValue, nothing done (a close is made first)
  };
  static inline Target target = Target::write;
  static inline Effect effect = Effect::interrupted;
  static inline int index = -1;  // of the target's calls, from 0
  static inline int errnoValue = 0;
  static inline int opens = 0;
  static inline int writes = 0;
  static inline int closes = 0;
  static inline bool noRoom = false;
  static inline std::vector<int> openFds;
  static inline host::InterruptFlag* interrupt = nullptr;  // the run-time's

  static void Reset(Target t, Effect e, int i, int err = 0) {
    target = t;
    effect = e;
    index = i;
    errnoValue = err;
    opens = writes = closes = 0;
    noRoom = false;
    openFds.clear();
  }

  static int Fail(int err) {
    errno = err;
    return -1;
  }

  static int Open(const char* path, int flags, mode_t mode) {
    int i = opens++;
    if (target == Target::open && i == index) {
      if (effect == Effect::interrupted) return Fail(EINTR);
      if (effect == Effect::error) return Fail(errnoValue);
    }
    int fd = ::open(path, flags, mode);
    if (fd >= 0) openFds.push_back(fd);
    return fd;
  }

  static ssize_t Write(int fd, const void* data, std::size_t count) {
    int i = writes++;
    if (noRoom) return Fail(ENOSPC);
    if (target == Target::write && i == index) {
      switch (effect) {
        case Effect::interrupted:
          return Fail(EINTR);
        case Effect::wouldBlock:
          return Fail(EAGAIN);
        case Effect::cutShort:
        case Effect::fullAfterHalf:
          noRoom = effect == Effect::fullAfterHalf;
          if (count > 1) return ::write(fd, data, count / 2);
          break;
        case Effect::keyCutShort:
          // A signal that comes once a blocked write has taken some bytes
          // makes it return their count, not EINTR.
          if (interrupt != nullptr) interrupt->Raise();
          if (count > 1) return ::write(fd, data, count / 2);
          break;
        case Effect::error:
          return Fail(errnoValue);
      }
    }
    return ::write(fd, data, count);
  }

  static ssize_t Read(int fd, void* data, std::size_t count) { return ::read(fd, data, count); }

  static int Close(int fd) {
    int i = closes++;
    int r = ::close(fd);
    std::erase(openFds, fd);
    if (target == Target::close && i == index) {
      // The descriptor is released either way, as Linux does.
      if (effect == Effect::interrupted) return Fail(EINTR);
      if (effect == Effect::error) return Fail(errnoValue);
    }
    return r;
  }

  static int Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
  static int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

  // Descriptors a run that ended by an error left open, as the process
  // would on its end.
  static void CloseLeftOpen() {
    for (int fd : openFds) ::close(fd);
    openFds.clear();
  }
};

constexpr host::posix::SystemCalls kDisturbedCalls = {Disturbed::Open,  Disturbed::Write,
                                                      Disturbed::Read,  Disturbed::Close,
                                                      Disturbed::Fstat, Disturbed::Fcntl};

// The table file through PosixHost; the console and the end of the process
// stay the fake host's.
class DiskHost : public FakeHost {
 public:
  std::uint16_t Create(const char* name, host::Handle& handle) override {
    return posix_.Create(name, handle);
  }
  std::uint16_t Write(host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    if (IsStandard(handle)) return FakeHost::Write(handle, data, count, written);
    return posix_.Write(handle, data, count, written);
  }
  std::uint16_t Close(host::Handle handle) override { return posix_.Close(handle); }
  bool IsUnbufferedDevice(host::Handle handle) override {
    if (IsStandard(handle)) return FakeHost::IsUnbufferedDevice(handle);
    return posix_.IsUnbufferedDevice(handle);
  }
  // The host's own interrupt source, which its write looks at.
  void InstallEventHandlers(host::InterruptFlag& flag, const host::DivisionFault& fault) override {
    FakeHost::InstallEventHandlers(flag, fault);
    posix_.InstallEventHandlers(flag, fault);
    Disturbed::interrupt = &flag;
  }
  void RestoreEventHandlers() override {
    Disturbed::interrupt = nullptr;
    posix_.RestoreEventHandlers();
    FakeHost::RestoreEventHandlers();
  }

 private:
  static bool IsStandard(host::Handle h) { return Number(h) <= Number(kStandardError); }

  host::posix::PosixHost posix_{kDisturbedCalls};
};

std::optional<std::string> ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tabrix-faults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct DiskOutcome {
  int status = -1;
  std::string direct;
  std::optional<std::string> file;
  int terminalCloses = 0;
};

DiskOutcome RunOnDisk(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  DiskHost host;
  FakeTerminal term;
  Answer(host, term, ConsoleKind::screen, file.string());
  DiskOutcome o;
  try {
    RunMainFlow(host);
  } catch (const ProcessEnded& e) {
    o.status = e.status;
  }
  Disturbed::CloseLeftOpen();
  o.direct = host.DirectText();
  o.file = ReadWholeFile(file);
  o.terminalCloses = term.closes;
  return o;
}

struct SystemCallCase {
  const char* name;
  Disturbed::Target target;
  Disturbed::Effect effect;
  int errnoValue;
  int status;  // 0: the file must come out complete
};

constexpr SystemCallCase kSystemCallCases[] = {
    {"interrupted open", Disturbed::Target::open, Disturbed::Effect::interrupted, 0, 0},
    {"open: access", Disturbed::Target::open, Disturbed::Effect::error, EACCES, 5},
    {"open: no such directory", Disturbed::Target::open, Disturbed::Effect::error, ENOENT, 3},
    {"open: no descriptor", Disturbed::Target::open, Disturbed::Effect::error, EMFILE, 4},
    {"open: read-only file system", Disturbed::Target::open, Disturbed::Effect::error, EROFS, 150},
    {"interrupted write", Disturbed::Target::write, Disturbed::Effect::interrupted, 0, 0},
    {"write would block", Disturbed::Target::write, Disturbed::Effect::wouldBlock, 0, 0},
    {"write cut short", Disturbed::Target::write, Disturbed::Effect::cutShort, 0, 0},
    {"write: full after half", Disturbed::Target::write, Disturbed::Effect::fullAfterHalf, 0, 101},
    {"write cut short by the key", Disturbed::Target::write, Disturbed::Effect::keyCutShort, 0,
     255},
    {"write: i/o error", Disturbed::Target::write, Disturbed::Effect::error, EIO, 162},
    {"write: file too big", Disturbed::Target::write, Disturbed::Effect::error, EFBIG, 101},
    {"write: broken pipe", Disturbed::Target::write, Disturbed::Effect::error, EPIPE, 160},
    {"interrupted close", Disturbed::Target::close, Disturbed::Effect::interrupted, 0, 0},
    {"close: i/o error", Disturbed::Target::close, Disturbed::Effect::error, EIO, 162},
};

TEST(FaultInjection, SystemCallsBelowTheHostOnARealFile) {
  ScratchDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  std::filesystem::path file = dir.path() / "T.INC";
  ASSERT_LT(file.string().size(), runtime::kNameSize - 1u) << "the name would be cut";

  Reference ref = MakeReference({ConsoleKind::screen, TableFile::disk});
  Disturbed::Reset(Disturbed::Target::open, Disturbed::Effect::interrupted, -1);
  DiskOutcome clean = RunOnDisk(file);
  ASSERT_EQ(clean.status, 0) << clean.direct;
  ASSERT_EQ(clean.file, ref.table);
  const int writeCalls = Disturbed::writes;
  ASSERT_EQ(writeCalls,
            static_cast<int>((ref.table.size() + runtime::kBufferSize - 1) / runtime::kBufferSize));

  int runs = 0;
  int asExpected = 0;
  for (const SystemCallCase& c : kSystemCallCases) {
    int calls = c.target == Disturbed::Target::write ? writeCalls : 1;
    for (int index = 0; index < calls; ++index) {
      Disturbed::Reset(c.target, c.effect, index, c.errnoValue);
      DiskOutcome o = RunOnDisk(file);
      ++runs;
      std::string expectedLine;
      std::optional<std::string> expectedOnDisk = ref.table;
      if (c.status != 0) {
        std::uint16_t site = kCloseSite;
        std::size_t offset = static_cast<std::size_t>(index) * runtime::kBufferSize;
        if (c.target == Disturbed::Target::open) {
          site = kRewriteSite;
          expectedOnDisk.reset();
        } else if (c.target == Disturbed::Target::write) {
          bool last = index == writeCalls - 1;
          std::size_t count = last ? ref.table.size() - offset : runtime::kBufferSize;
          if (!last) site = SiteOfByte(ref, offset + count - 1);
          std::size_t kept = c.effect == Disturbed::Effect::fullAfterHalf ||
                                     c.effect == Disturbed::Effect::keyCutShort
                                 ? count / 2
                                 : 0;
          expectedOnDisk = ref.table.substr(0, offset + kept);
        }
        // The interrupt key ends the process with no error line.
        if (c.status != 255) expectedLine = ErrorLine(c.status, site);
      }
      bool ok = o.status == c.status && o.direct == expectedLine && o.file == expectedOnDisk &&
                o.terminalCloses == 1;
      if (ok) {
        ++asExpected;
      } else {
        ADD_FAILURE() << c.name << " at call " << index << ": status " << o.status << " (expected "
                      << c.status << "), error line \"" << o.direct << "\" (expected \""
                      << expectedLine << "\"), file of "
                      << (o.file ? std::to_string(o.file->size()) : std::string("none"))
                      << " bytes (expected "
                      << (expectedOnDisk ? std::to_string(expectedOnDisk->size()) : "none")
                      << "), terminal closed " << o.terminalCloses << " times";
      }
    }
  }
  std::printf("[ faults   ] system calls disturbed: %d runs, runs as expected: %d\n", runs,
              asExpected);
  RecordProperty("system_call_runs", runs);
  RecordProperty("system_call_runs_as_expected", asExpected);
  EXPECT_EQ(asExpected, runs);
}

}  // namespace
}  // namespace tabrix::table
