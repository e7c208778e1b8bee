#pragma once
// Text channels: the TextFile record, the write operations of a statement,
// and the file driver that binds a channel to a named file.
//
// Operations never return an error to their caller: a failing operation
// stores its number in IoStatus, and while IoStatus is not 0 the later
// element operations of the statement do nothing. The main flow's CheckIo
// after each statement ends the process with the pending number.

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"
#include "runtime/fixed_numbers.hpp"
#include "runtime/str255.hpp"

namespace tabrix::runtime {

struct RunTime;
struct TextFile;

// A channel driver operation: takes the channel, returns 0 or an error
// number, which the caller stores in IoStatus. A driver has four, by role:
//   openOp      binds the channel to its file or device (the mode is set)
//   transferOp  input: fills the buffer; output: drains it (a full buffer,
//               and what is left at the close)
//   flushOp     the end of a statement: a line end or FlushText
//   closeOp     releases the handle
using DriverOp = std::uint16_t (*)(RunTime& rt, TextFile& f);

struct TextFile {
  host::Handle handle;
  std::uint16_t mode;      // one of the three modes; anything else: not bound
  std::uint16_t capacity;  // 128
  std::uint16_t pos;       // output: bytes held; input: next byte to read
  std::uint16_t end;       // input: valid bytes; 0 on output
  std::uint8_t* data;      // always this record's own buffer
  DriverOp openOp;
  DriverOp transferOp;
  DriverOp flushOp;  // none for disk files
  DriverOp closeOp;
  char name[kNameSize];  // empty: a standard stream, which stays open
  std::uint8_t buffer[kBufferSize];
};

// Error numbers of misuse and of the write path.
constexpr std::uint16_t kErrorAccessDenied = 5;
constexpr std::uint16_t kErrorShortWrite = 101;
constexpr std::uint16_t kErrorNotAssigned = 102;
constexpr std::uint16_t kErrorNotOpen = 103;
constexpr std::uint16_t kErrorNotOpenForInput = 104;
constexpr std::uint16_t kErrorNotOpenForOutput = 105;

// Sets the record up for the name, whatever it held; cannot fail. The name
// is cut at its first 79 characters or at a NUL within it.
void AssignText(TextFile& f, const Str255& name);

// Creates or truncates the named file and opens the channel for writing.
// Runs whatever IoStatus holds.
void RewriteText(RunTime& rt, TextFile& f);

// Opens the channel for reading: the counterpart of RewriteText.
void ResetText(RunTime& rt, TextFile& f);

// The elements of a write statement.
void WriteText(RunTime& rt, TextFile& f, const Str255& text, std::int16_t width);
void WriteInteger(RunTime& rt, TextFile& f, std::int32_t value, std::int16_t width);

// The text WriteInteger writes for value without padding: a minus sign if
// negative and the decimal digits. Puts at most 11 bytes at out and returns
// how many.
std::size_t FormatInteger(std::int32_t value, std::uint8_t* out);

// The two ends of a write statement: with a line end (CR LF), or without.
void WriteLineEnd(RunTime& rt, TextFile& f);
void FlushText(RunTime& rt, TextFile& f);

// The rest of a statement, its text and then its line end, at once: the
// table's rows are most of what the system writes, and element by element
// each row passes through five calls. Done only when nothing is pending,
// the channel is open for output and text and line end fit in the room the
// buffer has: then no transfer can fall before the line end's last byte,
// and one copy leaves the buffer, the transfers and the flush exactly as
// the elements would. Otherwise does nothing and returns false, and the
// caller writes the elements one by one.
bool WriteLineAtOnce(RunTime& rt, TextFile& f, const std::uint8_t* text, std::size_t count);

// Writes out what the buffer holds and closes the channel. Runs whatever
// IoStatus holds; the close is made even when the last transfer failed.
void CloseText(RunTime& rt, TextFile& f);

// The file driver. Only the standard input is ever read: a named channel
// opened for reading is refused with 5 (access denied), since nothing in
// the system reads a file back. A host call that waited and was cut short
// by the interrupt key (host::kInterruptedCall) ends the process there with
// 255, as the interrupt key the operating system notices does.
std::uint16_t FileDriverOpen(RunTime& rt, TextFile& f);
std::uint16_t FileDriverRead(RunTime& rt, TextFile& f);
std::uint16_t FileDriverWrite(RunTime& rt, TextFile& f);
std::uint16_t FileDriverDeviceWrite(RunTime& rt, TextFile& f);
std::uint16_t FileDriverClose(RunTime& rt, TextFile& f);

}  // namespace tabrix::runtime
