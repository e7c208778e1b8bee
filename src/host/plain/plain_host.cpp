#include "host/plain/plain_host.hpp"

#include <cstdlib>
#include <limits>

#include "host/processor.hpp"
#include "host/write_all.hpp"

namespace tabrix::host::plain {

namespace {

std::size_t IndexOf(Handle handle) { return static_cast<std::size_t>(handle); }

// One fwrite, as WriteAll's single write. fwrite takes fewer bytes than it
// is handed only at an error; ferror is the only word the system says.
WriteStep WriteOnce(void* context, const std::uint8_t* data, std::size_t count) {
  auto* file = static_cast<std::FILE*>(context);
  WriteStep step;
  step.taken = std::fwrite(data, 1, count, file);
  if (step.taken < count && std::ferror(file) != 0) {
    std::clearerr(file);  // so that the next write's ferror is its own
    step.error = kErrorWithoutReason;
  }
  return step;
}

}  // namespace

PlainHost::PlainHost() {
  files_[0] = stdin;
  files_[1] = stdout;
  files_[2] = stderr;
  std::setvbuf(stdin, inputBuffer_, _IOFBF, sizeof inputBuffer_);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

Capabilities PlainHost::Has() { return {kUnitPresent}; }

Handle PlainHost::Standard(Stream stream) {
  switch (stream) {
    case Stream::input:
      return Handle{0};
    case Stream::output:
      return Handle{1};
    case Stream::error:
      return Handle{2};
  }
  return Handle{0};
}

std::uint16_t PlainHost::Create(const char* name, Handle& handle) {
  if (files_[kCreated] != nullptr) return 4;  // the program's one file is open
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return kErrorWithoutReason;
  // The run-time hands over whole blocks; a buffer here would only hold
  // them back from the system and hide its errors until the close.
  std::setvbuf(file, nullptr, _IONBF, 0);
  files_[kCreated] = file;
  handle = Handle{kCreated};
  return 0;
}

std::uint16_t PlainHost::Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                               std::uint16_t& written) {
  std::size_t taken = 0;
  std::uint16_t error = WriteAll({files_[IndexOf(handle)], WriteOnce, nullptr}, data, count, taken);
  written = static_cast<std::uint16_t>(taken);
  return error;
}

std::uint16_t PlainHost::Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                              std::uint16_t& got) {
  std::FILE* file = files_[IndexOf(handle)];
  got = 0;
  // Up to a line end, so that an answer is taken as soon as it is typed.
  while (got < count) {
    int c = std::getc(file);
    if (c == EOF) break;
    data[got++] = static_cast<std::uint8_t>(c);
    if (c == '\n' || c == '\r') break;
  }
  if (got == 0 && std::ferror(file) != 0) {
    std::clearerr(file);
    return kErrorWithoutReason;
  }
  return 0;
}

std::uint16_t PlainHost::Close(Handle handle) {
  std::size_t index = IndexOf(handle);
  if (index != kCreated) return 0;  // the standard streams stay open
  std::FILE* file = files_[index];
  files_[index] = nullptr;
  return std::fclose(file) == 0 ? 0 : kErrorWithoutReason;
}

bool PlainHost::IsUnbufferedDevice(Handle handle) { return IndexOf(handle) != kCreated; }

void PlainHost::WriteStandardOutput(const std::uint8_t* data, std::size_t count) {
  std::fwrite(data, 1, count, stdout);
  std::clearerr(stdout);
}

void PlainHost::InstallEventHandlers(InterruptFlag&, const DivisionFault&) {}

void PlainHost::RestoreEventHandlers() {}

const char* PlainHost::Variable(const char* name) { return std::getenv(name); }

std::size_t PlainHost::StackRoom() { return std::numeric_limits<std::size_t>::max(); }

void PlainHost::EndProcess(std::uint8_t status) { std::_Exit(status); }

}  // namespace tabrix::host::plain
