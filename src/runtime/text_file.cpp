#include "runtime/text_file.hpp"

#include <cstring>

#include "host/characters.hpp"
#include "runtime/cp437.hpp"
#include "runtime/run_time.hpp"

namespace tabrix::runtime {

namespace {

void RecordError(RunTime& rt, std::uint16_t number) {
  if (number != 0) rt.ioStatus = static_cast<std::int16_t>(number);
}

// The interrupt key, noticed by the operating system while one of its
// calls waited (a FIFO nobody reads, a reader that stopped reading): the
// process ends here, as that key ends it, whatever the statement.
std::uint16_t EndIfInterrupted(RunTime& rt, std::uint16_t result) {
  if (result == host::kInterruptedCall) Terminate(rt, kExitInterrupted);
  return result;
}

// Whether an element may write: no pending error and open for output.
bool MayPut(RunTime& rt, TextFile& f) {
  if (rt.ioStatus != 0) return false;
  if (f.mode != ModeOutput) {
    RecordError(rt, kErrorNotOpenForOutput);
    return false;
  }
  return true;
}

// Hands the buffer's bytes to the driver: a full buffer, or the rest at
// the close.
void Drain(RunTime& rt, TextFile& f) { RecordError(rt, f.transferOp(rt, f)); }

// Copies the bytes in, handing the buffer over each time it fills. A failed
// transfer does not stop the run: the rest goes into the emptied buffer.
void PutRun(RunTime& rt, TextFile& f, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t room = f.capacity - f.pos;
    std::size_t n = count < room ? count : room;
    std::memcpy(f.data + f.pos, bytes, n);
    f.pos = static_cast<std::uint16_t>(f.pos + n);
    bytes += n;
    count -= n;
    if (f.pos == f.capacity) Drain(rt, f);
  }
}

void PutBlankRun(RunTime& rt, TextFile& f, std::size_t count) {
  while (count > 0) {
    std::size_t room = f.capacity - f.pos;
    std::size_t n = count < room ? count : room;
    std::memset(f.data + f.pos, ' ', n);
    f.pos = static_cast<std::uint16_t>(f.pos + n);
    count -= n;
    if (f.pos == f.capacity) Drain(rt, f);
  }
}

bool PutBytes(RunTime& rt, TextFile& f, const std::uint8_t* bytes, std::size_t count) {
  if (!MayPut(rt, f)) return false;
  PutRun(rt, f, bytes, count);
  return true;
}

void PutBlanks(RunTime& rt, TextFile& f, std::size_t count) {
  if (!MayPut(rt, f)) return;
  PutBlankRun(rt, f, count);
}

void PadTo(RunTime& rt, TextFile& f, std::int16_t width, std::size_t length) {
  if (width > 0 && static_cast<std::size_t>(width) > length) {
    PutBlanks(rt, f, static_cast<std::size_t>(width) - length);
  }
}

}  // namespace

void AssignText(TextFile& f, const Str255& name) {
  f.handle = host::Handle{};
  f.mode = ModeClosed;
  f.capacity = kBufferSize;
  f.pos = 0;
  f.end = 0;
  f.data = f.buffer;
  f.openOp = FileDriverOpen;
  f.transferOp = nullptr;
  f.flushOp = nullptr;
  f.closeOp = nullptr;
  std::size_t n = 0;
  while (n < name.length && n < kNameSize - 1 && name.chars[n] != 0) {
    f.name[n] = static_cast<char>(name.chars[n]);
    ++n;
  }
  f.name[n] = '\0';
}

namespace {

void OpenFor(RunTime& rt, TextFile& f, std::uint16_t mode) {
  if (f.mode == ModeInput || f.mode == ModeOutput) {
    CloseText(rt, f);
  } else if (f.mode != ModeClosed) {
    RecordError(rt, kErrorNotAssigned);
    return;
  }
  f.mode = mode;
  f.pos = 0;
  f.end = 0;
  std::uint16_t error = f.openOp(rt, f);
  if (error != 0) {
    RecordError(rt, error);
    f.mode = ModeClosed;
  }
}

}  // namespace

void RewriteText(RunTime& rt, TextFile& f) { OpenFor(rt, f, ModeOutput); }

void ResetText(RunTime& rt, TextFile& f) { OpenFor(rt, f, ModeInput); }

void WriteText(RunTime& rt, TextFile& f, const Str255& text, std::int16_t width) {
  PadTo(rt, f, width, text.length);
  if (!text.empty()) PutBytes(rt, f, text.chars, text.length);
}

std::size_t FormatInteger(std::int32_t value, std::uint8_t* out) {
  std::uint8_t digits[11];  // a sign and ten digits
  std::size_t start = sizeof digits;
  // The magnitude in 32 bits unsigned, so the lowest value has one too.
  std::uint32_t magnitude =
      value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[--start] = static_cast<std::uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--start] = '-';
  std::size_t length = sizeof digits - start;
  std::memcpy(out, digits + start, length);
  return length;
}

void WriteInteger(RunTime& rt, TextFile& f, std::int32_t value, std::int16_t width) {
  std::uint8_t text[11];
  std::size_t length = FormatInteger(value, text);
  PadTo(rt, f, width, length);
  PutBytes(rt, f, text, length);
}

void WriteLineEnd(RunTime& rt, TextFile& f) {
  static constexpr std::uint8_t kLineEnd[] = {host::kCarriageReturn, host::kLineFeed};
  if (!PutBytes(rt, f, kLineEnd, sizeof kLineEnd)) return;
  // The flush is made even when a transfer of this line end failed.
  if (f.flushOp != nullptr) RecordError(rt, f.flushOp(rt, f));
}

bool WriteLineAtOnce(RunTime& rt, TextFile& f, const std::uint8_t* text, std::size_t count) {
  if (rt.ioStatus != 0 || f.mode != ModeOutput) return false;
  if (count + 2 > static_cast<std::size_t>(f.capacity - f.pos)) return false;
  std::uint8_t* at = f.data + f.pos;
  std::memcpy(at, text, count);
  at[count] = host::kCarriageReturn;
  at[count + 1] = host::kLineFeed;
  f.pos = static_cast<std::uint16_t>(f.pos + count + 2);
  // A line that fills the room exactly hands the buffer over with its line
  // end's last byte, as that element does, and the flush follows it.
  if (f.pos == f.capacity) Drain(rt, f);
  if (f.flushOp != nullptr) RecordError(rt, f.flushOp(rt, f));
  return true;
}

void FlushText(RunTime& rt, TextFile& f) {
  if (f.flushOp != nullptr && rt.ioStatus == 0) RecordError(rt, f.flushOp(rt, f));
}

void CloseText(RunTime& rt, TextFile& f) {
  // A channel the end sequence meets while it is being opened has its mode
  // but not yet its operations: there is nothing to hand over or release.
  if (f.mode == ModeOutput) {
    if (f.transferOp != nullptr) Drain(rt, f);
  } else if (f.mode != ModeInput) {
    RecordError(rt, kErrorNotOpen);
    return;
  }
  if (f.closeOp != nullptr) RecordError(rt, f.closeOp(rt, f));
  f.mode = ModeClosed;
}

std::uint16_t FileDriverOpen(RunTime& rt, TextFile& f) {
  host::Host& host = *rt.host;
  // The name goes to the host in UTF-8, which encodes it for its files.
  char path[kNameSize * host::kMaxUtf8Bytes];
  Cp437ToUtf8(reinterpret_cast<const std::uint8_t*>(f.name), kNameSize, path, sizeof path);
  if (f.mode == ModeInput) {
    if (path[0] != '\0') return kErrorAccessDenied;
    f.handle = host.Standard(host::Stream::input);
    f.transferOp = FileDriverRead;
    f.flushOp = nullptr;
    f.closeOp = FileDriverClose;
    return 0;
  }
  if (path[0] == '\0') {
    f.handle = host.Standard(host::Stream::output);
  } else if (std::uint16_t error = EndIfInterrupted(rt, host.Create(path, f.handle))) {
    return error;
  }
  if (host.IsUnbufferedDevice(f.handle)) {
    f.transferOp = FileDriverDeviceWrite;
    f.flushOp = FileDriverDeviceWrite;
  } else {
    f.transferOp = FileDriverWrite;
    f.flushOp = nullptr;
  }
  f.closeOp = FileDriverClose;
  return 0;
}

std::uint16_t FileDriverRead(RunTime& rt, TextFile& f) {
  std::uint16_t got = 0;
  std::uint16_t error = EndIfInterrupted(rt, rt.host->Read(f.handle, f.data, f.capacity, got));
  f.pos = 0;
  f.end = got;
  return error;
}

std::uint16_t FileDriverWrite(RunTime& rt, TextFile& f) {
  std::uint16_t n = f.pos;
  f.pos = 0;
  std::uint16_t written = 0;
  if (std::uint16_t error = EndIfInterrupted(rt, rt.host->Write(f.handle, f.data, n, written))) {
    return error;
  }
  // A file that takes fewer bytes than it was handed is full: what it did
  // not take is lost, and the table would be cut short without a word.
  return written < n ? kErrorShortWrite : 0;
}

std::uint16_t FileDriverDeviceWrite(RunTime& rt, TextFile& f) {
  std::uint16_t n = f.pos;
  f.pos = 0;
  std::uint16_t written = 0;
  // A device or a pipe that takes fewer bytes has been read as far as its
  // reader wanted (a terminal's line, a pipe's reader gone quiet): the text
  // was shown, not stored, and nothing is lost that a file would keep.
  return EndIfInterrupted(rt, rt.host->Write(f.handle, f.data, n, written));
}

std::uint16_t FileDriverClose(RunTime& rt, TextFile& f) {
  // The standard streams stay open for the process.
  if (f.name[0] == '\0') return 0;
  return rt.host->Close(f.handle);
}

}  // namespace tabrix::runtime
