// The cursor report cut out of arbitrary keys: CutCursorReport on the
// bytes as they come, and CursorReply asked again and again over a key
// source that hands them over in reads of any size, with time passing and
// waits ended, against a model of its own: the keys in order, with the
// first complete report cut out of them.
//
// A report is ESC [ row ; column R, each number one or more digits of a
// value up to 65535 (leading zeros allowed), given from 0 (a 0 counts as
// 1). Checked throughout:
//   - CutCursorReport finds the first report in the bytes, at the first
//     place one starts, cuts out exactly its bytes and gives its numbers;
//     where there is none it changes nothing;
//   - every Ask sends the question once; what it answers is the model's
//     report; when it answers nothing, no complete report is among the
//     held keys;
//   - the keys handed out by TakeHeld are the model's, in order, with the
//     answers cut out; a key read is never lost, never doubled;
//   - every read for the wait is given room (at most what is left of the
//     held keys' buffer) and the time left, and the wait ends within it.
//
// The input is a sequence of operations, each a byte, op % 4:
//   0 an Ask; it takes the next byte as the number of reads it may see
//     (1 to 8), each then a byte of its length (0: nothing in that read,
//     255: the read ends the wait) and a byte of the milliseconds it takes
//     (at least 1), then the read's bytes from the input;
//   1 TakeHeld of (next byte) bytes, 0 meaning all there are;
//   2 Discard;
//   3 a CutCursorReport on the next (next byte) bytes alone.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "checks.hpp"
#include "host/cursor_report.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;
using tabrix::host::CursorReply;
using tabrix::host::ScreenCell;

// --- The model ---------------------------------------------------------------

// The length of the report that starts at b[start], or 0 when none does;
// at is set to its place when one does.
std::size_t ReportAt(const std::string& b, std::size_t start, ScreenCell& at) {
  if (start + 1 >= b.size() || b[start] != '\x1b' || b[start + 1] != '[') return 0;
  std::size_t i = start + 2;
  std::uint32_t numbers[2];
  for (int k = 0; k < 2; ++k) {
    std::size_t first = i;
    std::uint64_t v = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(b[i] - '0');
      if (v > 0xFFFF) return 0;
      ++i;
    }
    if (i == first || i == b.size()) return 0;
    numbers[k] = static_cast<std::uint32_t>(v);
    if (b[i] != (k == 0 ? ';' : 'R')) return 0;
    ++i;
  }
  at.row = static_cast<std::uint16_t>(numbers[0] == 0 ? 0 : numbers[0] - 1);
  at.column = static_cast<std::uint16_t>(numbers[1] == 0 ? 0 : numbers[1] - 1);
  return i - start;
}

// Cuts the first report out of b.
std::optional<ScreenCell> CutFirst(std::string& b) {
  for (std::size_t start = 0; start < b.size(); ++start) {
    ScreenCell at;
    std::size_t n = ReportAt(b, start, at);
    if (n > 0) {
      b.erase(start, n);
      return at;
    }
  }
  return std::nullopt;
}

bool Same(const std::optional<ScreenCell>& a, const std::optional<ScreenCell>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->row == b->row && a->column == b->column);
}

void CheckCut(const std::string& bytes) {
  std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
  std::size_t n = b.size();
  ScreenCell at{.column = 0x1234, .row = 0xABCD};
  bool found = tabrix::host::CutCursorReport(b.data(), n, at);
  std::string expected = bytes;
  std::optional<ScreenCell> report = CutFirst(expected);
  Check(found == report.has_value());
  Check(std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)) == expected);
  if (found) Check(Same(at, report));
  if (!found) Check(at.row == 0xABCD && at.column == 0x1234);
}

// --- The terminal --------------------------------------------------------------

constexpr std::size_t kHeldCapacity = 256;  // the reply's buffer of keys

// One read of the wait: its bytes, or the end of the wait; what it costs.
struct Read {
  std::string bytes;
  bool ends = false;
  std::uint32_t ms = 1;
};

// Writes are recorded, the clock is the reads'.
class Terminal final : public tabrix::host::Terminal {
 public:
  std::string written;
  std::uint32_t clock = 0;
  std::deque<Read> reads;
  std::string handedOut;  // the bytes the reads gave, in order
  std::size_t held = 0;   // the keys the reply holds, by the model

  static std::ptrdiff_t Source(void* context, std::uint8_t* data, std::size_t capacity,
                               int timeoutMs) {
    auto& t = *static_cast<Terminal*>(context);
    Check(timeoutMs > 0 && timeoutMs <= static_cast<int>(tabrix::host::kCursorReplyWaitMs));
    Check(t.held < kHeldCapacity && capacity == kHeldCapacity - t.held);
    if (t.reads.empty()) {
      t.clock += static_cast<std::uint32_t>(timeoutMs);  // nothing came in the time
      return 0;
    }
    Read& r = t.reads.front();
    t.clock += r.ms;
    if (r.ends) {
      t.reads.pop_front();
      return -1;
    }
    std::size_t n = r.bytes.size() < capacity ? r.bytes.size() : capacity;
    std::memcpy(data, r.bytes.data(), n);
    t.handedOut.append(r.bytes, 0, n);
    t.held += n;
    r.bytes.erase(0, n);
    if (r.bytes.empty()) t.reads.pop_front();
    return static_cast<std::ptrdiff_t>(n);
  }

  tabrix::host::TerminalKind Open() override { return tabrix::host::TerminalKind::screen; }
  void Close() override {}
  tabrix::host::TerminalSize Size() override { return {}; }
  std::optional<ScreenCell> CursorPosition() override { return std::nullopt; }
  unsigned TakeEvents() override { return 0; }
  tabrix::host::KeyRead ReadKeys(std::uint8_t*, std::size_t, int) override { return {}; }
  void Write(const std::uint8_t* data, std::size_t count) override {
    written.append(reinterpret_cast<const char*>(data), count);
  }
  void DiscardTypeAhead() override {}
  std::uint32_t Milliseconds() override { return clock; }
  tabrix::host::TextEncoding Encoding(const std::uint32_t*, std::size_t,
                                      tabrix::host::EncodedChar*) override {
    return tabrix::host::TextEncoding::utf8;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};

  static CursorReply reply;  // as the terminals keep theirs
  reply.Discard();
  Terminal term;
  std::string model;  // the keys the reply holds, in order
  const std::string question(reinterpret_cast<const char*>(tabrix::host::kCursorQuery),
                             sizeof tabrix::host::kCursorQuery);
  while (!in.Done()) {
    switch (in.Byte() % 4) {
      case 0: {
        int count = in.Byte() % 8 + 1;
        for (int i = 0; i < count; ++i) {
          Read r;
          std::uint8_t length = in.Byte();
          r.ends = length == 255;
          r.ms = in.Byte() % 60u + 1;
          for (std::uint8_t k = 0; !r.ends && k < length && !in.Done(); ++k) {
            r.bytes += static_cast<char>(in.Byte());
          }
          term.reads.push_back(r);
        }
        term.written.clear();
        term.handedOut.clear();
        term.held = model.size();
        std::uint32_t start = term.clock;
        std::optional<ScreenCell> got =
            reply.Ask(term, {&term, Terminal::Source}, tabrix::host::kCursorReplyWaitMs);
        Check(term.written == question);
        // One read may run past the limit, by its own length at most.
        Check(term.clock - start < tabrix::host::kCursorReplyWaitMs + 60);
        model += term.handedOut;
        std::optional<ScreenCell> expected = CutFirst(model);
        Check(Same(got, expected));
        term.reads.clear();
        break;
      }
      case 1: {
        std::size_t want = in.Byte();
        if (want == 0) want = kHeldCapacity;
        std::uint8_t out[kHeldCapacity];
        std::size_t n = reply.TakeHeld(out, want);
        Check(n == (model.size() < want ? model.size() : want));
        Check(std::memcmp(out, model.data(), n) == 0);
        model.erase(0, n);
        break;
      }
      case 2:
        reply.Discard();
        model.clear();
        break;
      default: {
        std::size_t n = in.Byte();
        std::string bytes;
        for (std::size_t k = 0; k < n && !in.Done(); ++k) bytes += static_cast<char>(in.Byte());
        CheckCut(bytes);
        break;
      }
    }
  }
  // Every key read and not cut out comes out, in order.
  std::uint8_t out[kHeldCapacity];
  std::size_t n = reply.TakeHeld(out, sizeof out);
  Check(n == model.size() && std::memcmp(out, model.data(), n) == 0);
  Check(reply.TakeHeld(out, sizeof out) == 0);
  return 0;
}
