#include "host/web/web_host.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/stack.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/characters.hpp"
#include "host/errno_numbers.hpp"
#include "host/web/page.hpp"
#include "host/write_all.hpp"

namespace tabrix::host::web {

namespace {

// The handles: the standard streams by name, files by their descriptor
// after them.
constexpr std::uintptr_t kInput = 1;
constexpr std::uintptr_t kOutput = 2;
constexpr std::uintptr_t kError = 3;
// A table created under a name of the page's terminal (/dev/tty).
constexpr std::uintptr_t kTerminalFile = 4;
constexpr std::uintptr_t kFirstFile = 16;

// Where a table created under a name goes, as the page is told.
enum class TableKind : std::uint8_t { file = 0, discarded = 1, terminal = 2 };

constexpr std::uint16_t kInvalidHandle = 6;

// The standard streams and the terminal under a name: no descriptor.
bool IsStandard(Handle handle) {
  auto h = static_cast<std::uintptr_t>(handle);
  return h >= kInput && h <= kTerminalFile;
}

// The device the name is, by its device number: the page's file system has
// /dev/null, the terminal (/dev/tty; /dev/stdin, /dev/stdout and
// /dev/stderr lead to it) and a few more, which no table may be written to.
struct DeviceName {
  bool device = false;
  TableKind kind = TableKind::file;
};

// A file's single write, for the shared loop (host/write_all.hpp).
WriteStep DescriptorWriteOnce(void* context, const std::uint8_t* data, std::size_t count) {
  ssize_t n = ::write(*static_cast<const int*>(context), data, count);
  if (n >= 0) return {static_cast<std::size_t>(n), 0, false};
  if (errno == EINTR) return {0, 0, true};
  // No room or a size limit is 101.
  return {0, ErrorNumberFor(errno), false};
}

DeviceName DeviceOf(const char* name) {
  struct stat info {};
  if (::stat(name, &info) != 0 || !S_ISCHR(info.st_mode)) return {};
  struct stat known {};
  if (::stat("/dev/null", &known) == 0 && known.st_rdev == info.st_rdev) {
    return {true, TableKind::discarded};
  }
  if (::stat("/dev/tty", &known) == 0 && known.st_rdev == info.st_rdev) {
    return {true, TableKind::terminal};
  }
  return {true, TableKind::file};
}

int Descriptor(Handle handle) {
  return static_cast<int>(static_cast<std::uintptr_t>(handle) - kFirstFile);
}

}  // namespace

std::uint32_t PageMilliseconds() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

// ---- The host ----------------------------------------------------------

Capabilities WebHost::Has() {
  Capabilities c;
  c.unit = false;
  return c;
}

Handle WebHost::Standard(Stream stream) {
  switch (stream) {
    case Stream::input:
      return Handle{kInput};
    case Stream::output:
      return Handle{kOutput};
    case Stream::error:
      return Handle{kError};
  }
  return Handle{};
}

std::uint16_t WebHost::Create(const char* name, Handle& handle) {
  DeviceName device = DeviceOf(name);
  if (device.device && device.kind == TableKind::file) {
    // A device the page has nothing behind (a console not its own, the
    // random numbers): refused, as a user is refused a device not theirs.
    return ErrorNumberFor(EACCES);
  }
  if (device.kind == TableKind::terminal) {
    handle = Handle{kTerminalFile};
  } else {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ErrorNumberFor(errno);
    handle = Handle{static_cast<std::uintptr_t>(fd) + kFirstFile};
  }
  created_ = handle;
  tabrix_web_created(name, static_cast<int>(device.kind));
  return 0;
}

std::uint16_t WebHost::Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                             std::uint16_t& written) {
  written = 0;
  if (IsStandard(handle)) {
    if (static_cast<std::uintptr_t>(handle) == kInput) return kInvalidHandle;
    terminal_.Show(data, count);
    if (static_cast<std::uintptr_t>(handle) == kOutput) tabrix_web_output(data, count);
    written = count;
    return 0;
  }
  if (heldFor_ != handle) {
    if (std::uint16_t error = Flush(); error != 0) return error;
    heldFor_ = handle;
  }
  while (written < count) {
    std::size_t room = kHeldBytes - heldCount_;
    std::size_t n = count - written < room ? count - written : room;
    std::memcpy(held_ + heldCount_, data + written, n);
    heldCount_ += n;
    written = static_cast<std::uint16_t>(written + n);
    if (heldCount_ == kHeldBytes) {
      if (std::uint16_t error = Flush(); error != 0) {
        written = static_cast<std::uint16_t>(written - n);
        return error;
      }
    }
  }
  return 0;
}

std::uint16_t WebHost::Flush() {
  if (heldCount_ == 0) return 0;
  terminal_.PauseWhenDue();
  int fd = Descriptor(heldFor_);
  std::size_t done = 0;
  std::uint16_t error = WriteAll({&fd, DescriptorWriteOnce, nullptr}, held_, heldCount_, done);
  heldCount_ = 0;
  return error;
}

std::uint16_t WebHost::Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                            std::uint16_t& got) {
  got = 0;
  if (handle == heldFor_) {
    if (std::uint16_t error = Flush(); error != 0) return error;
  }
  if (IsStandard(handle)) {
    // The page's keys reach the program through its terminal only: the
    // standard input is empty.
    return static_cast<std::uintptr_t>(handle) == kInput ? 0 : kInvalidHandle;
  }
  for (;;) {
    ssize_t n = ::read(Descriptor(handle), data, count);
    if (n >= 0) {
      got = static_cast<std::uint16_t>(n);
      return 0;
    }
    if (errno != EINTR) return ErrorNumberFor(errno);
  }
}

std::uint16_t WebHost::Close(Handle handle) {
  std::uint16_t error = 0;
  if (handle == heldFor_) {
    error = Flush();
    heldFor_ = Handle{};
  }
  if (!IsStandard(handle) && ::close(Descriptor(handle)) < 0) return ErrorNumberFor(errno);
  if (error != 0) return error;
  // The table is complete: the page offers it whatever ends the program.
  if (handle == created_) tabrix_web_closed();
  return 0;
}

bool WebHost::IsUnbufferedDevice(Handle handle) {
  if (IsStandard(handle)) return true;  // the page's terminal
  struct stat info {};
  if (::fstat(Descriptor(handle), &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

void WebHost::WriteStandardOutput(const std::uint8_t* data, std::size_t count) {
  tabrix_web_write(data, PageCount(count));
}

void WebHost::InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault&) {
  // No division fault can be caught here; the interrupt key is Ctrl-C in
  // the page's terminal.
  terminal_.TakeInterrupt(&interrupt);
  tabrix_web_take_interrupt_key(1);
  tabrix_web_capabilities(Has().unit ? 1 : 0);
}

void WebHost::RestoreEventHandlers() {
  tabrix_web_take_interrupt_key(0);
  terminal_.TakeInterrupt(nullptr);
}

const char* WebHost::Variable(const char* name) {
  // The environment is the page's: the variables its address gave.
  const char* value = std::getenv(name);
  // Kept for the page, which is told at the end what the program read.
  for (VariableRead& v : read_) {
    if (v.name == nullptr || std::strcmp(v.name, name) == 0) {
      v = {name, value};
      break;
    }
  }
  return value;
}

std::size_t WebHost::StackRoom() {
  std::uintptr_t here = emscripten_stack_get_current();
  std::uintptr_t end = emscripten_stack_get_end();
  return here > end ? here - end : 0;
}

void WebHost::EndProcess(std::uint8_t status) {
  // A file left open keeps what was written to it.
  Flush();
  for (const VariableRead& v : read_) {
    if (v.name != nullptr) tabrix_web_variable(v.name, v.value);
  }
  // The page takes the status; this instance is never resumed.
  for (;;) tabrix_web_end(status);
}

Terminal* WebHost::ConsoleTerminal() { return &terminal_; }

}  // namespace tabrix::host::web
