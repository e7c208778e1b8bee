// The number reader over arbitrary bytes, against a parse of its own.
//
// The first byte sets how many bytes each refill of the channel hands
// over (1 to 128), so that words, blanks and line ends fall across refills
// at every place. Then:
//   - ParseInteger over the whole input as one word;
//   - ReadInteger, again and again, over a channel that serves the input,
//     until it reaches the end or the byte 26: each read must give the
//     value, the error and the stop position the reference scan gives.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "checks.hpp"
#include "runtime/run_time.hpp"
#include "runtime/text_read.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::runtime::kEndOfInput;
using tabrix::runtime::kErrorInvalidNumber;
using tabrix::runtime::RunTime;
using tabrix::runtime::TextFile;

// --- The reference ----------------------------------------------------------

bool IsDecimal(std::uint8_t c) { return c >= '0' && c <= '9'; }

int HexValue(std::uint8_t c) {
  if (IsDecimal(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// By the digits that matter: leading zeros dropped, a decimal number has at
// most 10 digits and a hexadecimal one at most 8 (a ninth would push a 1
// bit out of 32 bits), and only then is the value worked out.
std::optional<std::int32_t> ReferenceParse(const std::uint8_t* w, std::size_t n) {
  std::size_t i = 0;
  bool minus = false;
  if (n > 0 && (w[0] == '+' || w[0] == '-')) {
    minus = w[0] == '-';
    i = 1;
  }
  bool hex = i < n && w[i] == '$';
  if (hex) ++i;
  if (i == n) return std::nullopt;
  for (std::size_t k = i; k < n; ++k) {
    if (hex ? HexValue(w[k]) < 0 : !IsDecimal(w[k])) return std::nullopt;
  }
  while (i < n && w[i] == '0') ++i;
  std::size_t digits = n - i;
  if (digits > (hex ? 8u : 10u)) return std::nullopt;
  std::int64_t v = 0;
  for (; i < n; ++i) v = v * (hex ? 16 : 10) + HexValue(w[i]);
  if (hex) {
    // The 32-bit pattern, negated as a pattern for a minus sign.
    std::uint32_t pattern = static_cast<std::uint32_t>(v);
    if (minus) pattern = ~pattern + 1u;
    std::int64_t s = pattern >= 0x80000000u ? std::int64_t{pattern} - 0x100000000 : pattern;
    return static_cast<std::int32_t>(s);
  }
  if (minus) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

struct ReferenceRead {
  std::size_t next;  // the first byte not consumed
  bool refused;
  std::int32_t value;
};

// Blanks and line ends (every byte up to 32) are skipped, the byte 26 stops
// everything unconsumed, and a word ends at a blank or after 32 bytes.
ReferenceRead ReferenceReadInteger(const std::uint8_t* in, std::size_t n, std::size_t at) {
  while (at < n && in[at] <= ' ' && in[at] != kEndOfInput) ++at;
  std::size_t start = at;
  while (at < n && in[at] > ' ' && at - start < 32) ++at;
  if (at == start) return {at, false, 0};
  std::optional<std::int32_t> v = ReferenceParse(in + start, at - start);
  return {at, !v.has_value(), v.value_or(0)};
}

// --- The channel ------------------------------------------------------------

struct Feed {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t served;  // bytes handed to the channel so far
  std::size_t chunk;
};
Feed feed;

std::uint16_t Refill(RunTime&, TextFile& f) {
  std::size_t n = feed.size - feed.served;
  if (n > feed.chunk) n = feed.chunk;
  std::memcpy(f.data, feed.data + feed.served, n);
  feed.served += n;
  f.pos = 0;
  f.end = static_cast<std::uint16_t>(n);
  return 0;
}

// Bytes of the input the reads have taken.
std::size_t Consumed(const TextFile& f) {
  return feed.served - static_cast<std::size_t>(f.end - f.pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t chunk = 1 + data[0] % tabrix::runtime::kBufferSize;
  ++data;
  --size;

  std::int32_t value = 0;
  bool accepted = tabrix::runtime::ParseInteger(data, size, value);
  std::optional<std::int32_t> expected = ReferenceParse(data, size);
  Check(accepted == expected.has_value());
  Check(!accepted || value == *expected);

  static RunTime rt;
  static TextFile f;
  rt = RunTime{};
  f = TextFile{};
  f.mode = tabrix::runtime::ModeInput;
  f.capacity = tabrix::runtime::kBufferSize;
  f.data = f.buffer;
  f.transferOp = Refill;
  feed = {data, size, 0, chunk};

  std::size_t at = 0;
  for (;;) {
    ReferenceRead want = ReferenceReadInteger(data, size, at);
    std::int32_t got = tabrix::runtime::ReadInteger(rt, f);
    std::size_t stop = Consumed(f);
    Check(stop == want.next);
    Check(got == want.value);
    Check(rt.ioStatus == (want.refused ? kErrorInvalidNumber : 0));
    rt.ioStatus = 0;
    if (stop == at || stop == size || data[stop] == kEndOfInput) {
      // Nothing more to read: a further read takes nothing and gives 0.
      if (stop == size || data[stop] == kEndOfInput) {
        Check(tabrix::runtime::ReadInteger(rt, f) == 0 && rt.ioStatus == 0);
        Check(Consumed(f) == stop);
      }
      break;
    }
    at = stop;
  }
  return 0;
}
