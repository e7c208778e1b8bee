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
#include "host/cursor_report.hpp"
#include "host/errno_numbers.hpp"

// The page's side of the host (web_host.js).
extern "C" {
// Waits for keys: returns the count read, 0 when the time ran out, -1 when
// the interrupt key ended the wait, -2 when the terminal's new size did. A
// negative time waits without limit.
int tabrix_web_read_keys(std::uint8_t* data, int capacity, int timeoutMs);
// Lets the page run; returns 1 when the interrupt key came meanwhile.
int tabrix_web_pause();
void tabrix_web_write(const std::uint8_t* data, int count);
// What the program wrote to its standard output (a table with an empty
// name), kept for the page besides being shown.
void tabrix_web_output(const std::uint8_t* data, int count);
void tabrix_web_discard_keys();
int tabrix_web_columns();
int tabrix_web_rows();
// 1 when the page's terminal changed its size since the last call.
int tabrix_web_take_resize();
void tabrix_web_take_interrupt_key(int taken);
// The program created its table under the name; kind is a TableKind.
void tabrix_web_created(const char* name, int kind);
// The program closed the table it created.
void tabrix_web_closed();
// What the host can do, told once as the program takes its events over.
void tabrix_web_capabilities(int unit);
// The program read the variable (value null: there is none); told as the
// program ends.
void tabrix_web_variable(const char* name, const char* value);
// Hands the status and the file to the page; the program never resumes.
void tabrix_web_end(int status);
}

namespace tabrix::host {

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

// What ended a wait of tabrix_web_read_keys without keys.
constexpr int kReadInterrupted = -1;
constexpr int kReadResized = -2;

// How long the program runs without letting the page draw and take keys.
constexpr std::uint32_t kPauseEveryMs = 40;
// How long the page's terminal has to answer the cursor position report:
// longer than a terminal's, as the page answers between its own tasks.
constexpr std::uint32_t kPageReplyWaitMs = 200;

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

int Clamp(std::size_t count) {
  constexpr std::size_t kMost = 1u << 30;
  return static_cast<int>(count < kMost ? count : kMost);
}

}  // namespace

// ---- The terminal ------------------------------------------------------

TerminalKind WebTerminal::Open() {
  lastPause_ = Milliseconds();
  return TerminalKind::screen;
}

void WebTerminal::Close() {}

TerminalSize WebTerminal::Size() {
  return {static_cast<std::uint16_t>(tabrix_web_columns()),
          static_cast<std::uint16_t>(tabrix_web_rows())};
}

// The wait for the cursor report: the interrupt key ends it, raised at
// once, and the next wait for keys then sees the flag; a new size does not.
std::ptrdiff_t WebTerminal::ReadForReply(void* context, std::uint8_t* data, std::size_t capacity,
                                         int timeoutMs) {
  auto& t = *static_cast<WebTerminal*>(context);
  int n = tabrix_web_read_keys(data, Clamp(capacity), timeoutMs);
  if (n == kReadInterrupted) t.Interrupted();
  if (n == kReadResized) return 0;
  return n;
}

std::optional<ScreenCell> WebTerminal::CursorPosition() {
  return reply_.Ask(*this, {this, ReadForReply}, kPageReplyWaitMs);
}

unsigned WebTerminal::TakeEvents() {
  // The page's terminal follows the window's size; it is never stopped.
  return tabrix_web_take_resize() != 0 ? kTerminalResized : 0;
}

KeyRead WebTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) {
  KeyRead r;
  r.count = reply_.TakeHeld(data, capacity);
  if (r.count > 0) return r;
  int n = tabrix_web_read_keys(data, Clamp(capacity), timeoutMs);
  lastPause_ = Milliseconds();
  if (n > 0) {
    r.count = static_cast<std::size_t>(n);
  } else if (n < 0) {
    // Woken: the flag or TakeEvents says why.
    if (n == kReadInterrupted) Interrupted();
  } else {
    r.timedOut = true;
  }
  return r;
}

void WebTerminal::Write(const std::uint8_t* data, std::size_t count) { Show(data, count); }

void WebTerminal::Show(const std::uint8_t* data, std::size_t count) {
  tabrix_web_write(data, Clamp(count));
  PauseWhenDue();
}

void WebTerminal::PauseWhenDue() {
  std::uint32_t now = Milliseconds();
  if (now - lastPause_ < kPauseEveryMs) return;
  if (tabrix_web_pause() != 0) Interrupted();
  lastPause_ = Milliseconds();
}

void WebTerminal::Interrupted() {
  if (interrupt_ != nullptr) interrupt_->Raise();
}

void WebTerminal::DiscardTypeAhead() {
  reply_.Discard();
  tabrix_web_discard_keys();
}

std::uint32_t WebTerminal::Milliseconds() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

TextEncoding WebTerminal::Encoding(const std::uint32_t*, std::size_t, EncodedChar*) {
  return TextEncoding::utf8;
}

// ---- The host ----------------------------------------------------------

Capabilities WebHost::Has() {
  Capabilities c;
  c.divisionFault = false;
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
  terminal_.PauseWhenDue();
  while (written < count) {
    ssize_t n = ::write(Descriptor(handle), data + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // No room or a size limit is 101, with written saying what the file
      // took.
      return ErrorNumberFor(errno);
    }
    if (n == 0) return 0;
    written = static_cast<std::uint16_t>(written + n);
  }
  return 0;
}

std::uint16_t WebHost::Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                            std::uint16_t& got) {
  got = 0;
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
  if (!IsStandard(handle) && ::close(Descriptor(handle)) < 0) return ErrorNumberFor(errno);
  // The table is complete: the page offers it whatever ends the program.
  if (handle == created_) tabrix_web_closed();
  return 0;
}

bool WebHost::TakesTextPerStatement(Handle handle) {
  if (IsStandard(handle)) return true;  // the page's terminal
  struct stat info {};
  if (::fstat(Descriptor(handle), &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

void WebHost::WriteStandardOutput(const std::uint8_t* data, std::size_t count) {
  tabrix_web_write(data, Clamp(count));
}

void WebHost::TakeOverEvents(InterruptFlag& interrupt, const DivisionFault&) {
  // No division fault can be caught here; the interrupt key is Ctrl-C in
  // the page's terminal.
  terminal_.TakeInterrupt(&interrupt);
  tabrix_web_take_interrupt_key(1);
  tabrix_web_capabilities(Has().unit ? 1 : 0);
}

void WebHost::GiveBackEvents() {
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
  for (const VariableRead& v : read_) {
    if (v.name != nullptr) tabrix_web_variable(v.name, v.value);
  }
  // The page takes the status; this instance is never resumed.
  for (;;) tabrix_web_end(status);
}

Terminal* WebHost::ConsoleTerminal() { return &terminal_; }

}  // namespace tabrix::host
