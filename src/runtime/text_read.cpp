#include "runtime/text_read.hpp"

#include "host/characters.hpp"
#include "runtime/run_time.hpp"

namespace tabrix::runtime {

namespace {

using host::kCarriageReturn;
using host::kLineFeed;

// Runs the scanner over the buffered input, refilling the buffer whenever
// it is used up. The scanner returns true when it has finished, with pos at
// the first byte it did not consume, and false when it took every byte up
// to end and wants more; it then goes on with the refilled buffer in the
// state in which it stopped. Returns whether the scan ran at all.
template <class Scanner>
bool ScanInput(RunTime& rt, TextFile& f, Scanner& scan) {
  if (rt.ioStatus != 0) return false;
  if (f.mode != ModeInput) {
    rt.ioStatus = static_cast<std::int16_t>(kErrorNotOpenForInput);
    return false;
  }
  for (;;) {
    if (f.pos == f.end) {
      if (std::uint16_t error = f.transferOp(rt, f)) rt.ioStatus = static_cast<std::int16_t>(error);
      if (f.pos == f.end) return true;  // the input is exhausted
    }
    if (scan(f)) return true;
  }
}

struct TextScanner {
  Str255& s;
  std::size_t max;

  bool operator()(TextFile& f) {
    while (f.pos < f.end) {
      std::uint8_t c = f.data[f.pos];
      if (c == kCarriageReturn || c == kEndOfInput || s.length >= max) return true;
      s.chars[s.length++] = c;
      ++f.pos;
    }
    return s.length >= max;
  }
};

struct IntegerScanner {
  std::uint8_t word[kWordSize];
  std::size_t length = 0;
  bool collecting = false;

  bool operator()(TextFile& f) {
    while (f.pos < f.end) {
      std::uint8_t c = f.data[f.pos];
      if (c == kEndOfInput) return true;
      if (!collecting) {
        if (c <= ' ') {
          ++f.pos;  // blanks and line ends alike
          continue;
        }
        collecting = true;
      }
      if (c <= ' ') return true;
      word[length++] = c;
      ++f.pos;
      if (length == kWordSize) return true;
    }
    return false;
  }
};

struct LineEndScanner {
  bool sawCarriageReturn = false;

  bool operator()(TextFile& f) {
    while (f.pos < f.end) {
      std::uint8_t c = f.data[f.pos];
      if (sawCarriageReturn) {
        if (c == kLineFeed) ++f.pos;
        return true;
      }
      if (c == kEndOfInput) return true;
      ++f.pos;
      if (c == kCarriageReturn) sawCarriageReturn = true;
    }
    return false;  // a CR at the very end: its LF may come with the refill
  }
};

int HexDigitValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void ReadText(RunTime& rt, TextFile& f, Str255& s, std::uint16_t max) {
  s.length = 0;
  TextScanner scan{s, max < 255 ? max : std::size_t{255}};
  ScanInput(rt, f, scan);
}

std::int32_t ReadInteger(RunTime& rt, TextFile& f) {
  IntegerScanner scan;
  ScanInput(rt, f, scan);
  if (scan.length == 0) return 0;
  std::int32_t value = 0;
  if (!ParseInteger(scan.word, scan.length, value)) {
    rt.ioStatus = static_cast<std::int16_t>(kErrorInvalidNumber);
    return 0;
  }
  return value;
}

void ReadLineEnd(RunTime& rt, TextFile& f) {
  LineEndScanner scan;
  if (ScanInput(rt, f, scan) && f.flushOp != nullptr) {
    if (std::uint16_t error = f.flushOp(rt, f)) rt.ioStatus = static_cast<std::int16_t>(error);
  }
}

bool ParseInteger(const std::uint8_t* word, std::size_t length, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < length && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  if (i < length && word[i] == '$') {
    ++i;
    if (i == length) return false;
    std::uint32_t pattern = 0;
    for (; i < length; ++i) {
      int d = HexDigitValue(word[i]);
      if (d < 0 || (pattern >> 28) != 0) return false;  // a 1 bit would be pushed out
      pattern = pattern << 4 | static_cast<std::uint32_t>(d);
    }
    value = static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    return true;
  }
  if (i == length) return false;
  // The magnitude may reach 2^31 for a negative number only.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (; i < length; ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(word[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(magnitude)
                                             : static_cast<std::uint32_t>(magnitude));
  return true;
}

}  // namespace tabrix::runtime
