// The web host's terminal (src/host/web/web_terminal.cpp) over a page that
// this target plays: the page's functions (page.hpp) are defined here, with
// the page's key queue, its interrupt key, its resizes and its clock, as
// web_host.js keeps them. The program's side calls the terminal as the
// console does: reads of keys with and without a time limit, the question
// where the cursor is, the type-ahead thrown away, the events taken, writes
// with their pauses, the interrupt key taken over and given back. The
// page's events come only while the program waits or pauses, as in a page.
// Checked throughout:
//   - the keys handed out are, in order, the keys typed (Ctrl-C left out
//     while the interrupt key is taken over), without the cursor answers
//     that CursorPosition cut out, and without those typed before a
//     DiscardTypeAhead: none lost, none twice, none reordered;
//   - a cursor answer is the first complete one among the keys, and its
//     place is the one it names, from 0;
//   - a read gives at most its capacity, at most one of its flags and only
//     with no keys, a time-out only to a wait with a limit; a read woken
//     without keys leaves the interrupt flag raised or a resize to take;
//   - the interrupt flag is raised exactly when the page has reported the
//     interrupt key to the program, never otherwise;
//   - at the end, once the waits run dry, every key typed has been handed
//     out and no interrupt key is left unreported.
//
// The input is read as it is needed: a byte for each of the program's
// steps (and its arguments), and, whenever the program waits or pauses, a
// byte for each of the page's events (and theirs). Past the input's end the
// page does nothing more: a wait with a limit runs out, and one without a
// limit ends the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "checks.hpp"
#include "host/host.hpp"
#include "host/web/page.hpp"
#include "host/web/web_terminal.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;

// Thrown where the page would wait for ever: nothing more will come.
struct PageIdle {};

// Bytes in order, taken from the front: contiguous, so that the checks
// compare whole reads at once.
struct ByteQueue {
  std::string bytes;
  std::size_t head = 0;

  std::size_t size() const { return bytes.size() - head; }
  bool empty() const { return size() == 0; }
  const std::uint8_t* data() const {
    return reinterpret_cast<const std::uint8_t*>(bytes.data()) + head;
  }
  void push(std::uint8_t b) { bytes.push_back(static_cast<char>(b)); }
  void drop(std::size_t n) {
    head += n;
    if (head == bytes.size()) clear();
  }
  void erase(std::size_t at, std::size_t n) { bytes.erase(head + at, n); }
  void clear() {
    bytes.clear();
    head = 0;
  }
};

// The page, as web_host.js keeps it.
struct Page {
  Input* in = nullptr;
  ByteQueue queue;         // typed, not yet taken by the program
  bool interrupt = false;  // reported by the key, not yet to the program
  bool interruptTaken = false;
  bool resized = false;
  std::uint32_t clock = 0;
  std::uint16_t columns = 80;
  std::uint16_t rows = 25;
  // What the program was handed: the interrupt key, times; the keys, in
  // the order typed, with what a discard and the cursor's answers took
  // out (the oracle).
  int interruptsHanded = 0;
  ByteQueue expected;

  void Type(std::uint8_t b) {
    if (interruptTaken && b == 3) {
      interrupt = true;
      return;
    }
    queue.push(b);
    expected.push(b);
  }

  // What an event of the page does to a wait for keys.
  enum class Happened { nothing, wake, time, end };

  // One event of the page, from the input: end when there are no more.
  // Keys, the interrupt key and a resize end a wait (wake); time passes by
  // passed milliseconds.
  Happened Event(std::uint32_t& passed) {
    if (in->Done()) return Happened::end;
    std::uint8_t what = in->Byte();
    switch (what % 6) {
      case 0: {  // keys, in one piece
        std::size_t n = in->Byte() % 24;
        for (std::size_t i = 0; i < n; ++i) Type(in->Byte());
        return n == 0 ? Happened::nothing : Happened::wake;
      }
      case 1: {  // the cursor's answer, as the terminal types it
        char text[32];
        unsigned row = in->Word() % 1000u;
        unsigned column = in->Word() % 1000u;
        int n = std::snprintf(text, sizeof text, "\x1b[%u;%uR", row, column);
        for (int i = 0; i < n; ++i) Type(static_cast<std::uint8_t>(text[i]));
        return Happened::wake;
      }
      case 2:
        columns = static_cast<std::uint16_t>(1 + in->Byte());
        rows = static_cast<std::uint16_t>(1 + in->Byte());
        resized = true;
        return Happened::wake;
      case 3:
        Type(3);
        return Happened::wake;
      case 4:
        passed = in->Byte();
        clock += passed;
        return Happened::time;
      default:
        return Happened::nothing;  // the page draws; nothing for the program
    }
  }

  // The page's take: kReadInterrupted for the interrupt key, else the keys.
  int Take(std::uint8_t* data, int capacity) {
    if (interrupt) {
      interrupt = false;
      ++interruptsHanded;
      return tabrix::host::web::kReadInterrupted;
    }
    std::size_t n = std::min(static_cast<std::size_t>(capacity), queue.size());
    std::memcpy(data, queue.data(), n);
    queue.drop(n);
    return static_cast<int>(n);
  }

  bool Waiting() const { return interrupt || !queue.empty(); }
};

Page page;

// The most keys the terminal holds while it waits for the cursor's answer
// (CursorReply's buffer): the keys it holds are the first of those
// expected, so an answer it cuts out lies within that many of them.
constexpr std::size_t kHeldMost = 256;

// The first complete cursor answer among the first kHeldMost bytes: ESC [
// row ; column R, each number of one or more digits, none over 65535. Its
// start and length.
std::optional<std::pair<std::size_t, std::size_t>> FirstAnswer(const ByteQueue& keys,
                                                               std::uint32_t& row,
                                                               std::uint32_t& column) {
  const std::uint8_t* b = keys.data();
  std::size_t end = std::min(keys.size(), kHeldMost);
  for (std::size_t s = 0; s + 1 < end; ++s) {
    if (b[s] != 0x1B || b[s + 1] != '[') continue;
    std::uint32_t v[2] = {0, 0};
    std::size_t digits[2] = {0, 0};
    int part = 0;
    std::size_t i = s + 2;
    bool tooBig = false;
    for (; i < end; ++i) {
      if (b[i] >= '0' && b[i] <= '9') {
        v[part] = v[part] * 10 + (b[i] - '0');
        ++digits[part];
        if (v[part] > 0xFFFF) {
          tooBig = true;
          break;
        }
      } else if (b[i] == ';' && part == 0 && digits[0] > 0) {
        part = 1;
      } else {
        break;
      }
    }
    if (tooBig || i == end || b[i] != 'R' || part != 1 || digits[1] == 0) continue;
    row = v[0];
    column = v[1];
    return std::pair{s, i + 1 - s};
  }
  return std::nullopt;
}

std::uint16_t FromOne(std::uint32_t v) { return static_cast<std::uint16_t>(v > 0 ? v - 1 : 0); }

}  // namespace

// ---- The page's functions ---------------------------------------------

extern "C" int tabrix_web_read_keys(std::uint8_t* data, int capacity, int timeoutMs) {
  Check(capacity > 0);
  // Keys or the interrupt key waiting: taken at once.
  if (page.Waiting()) return page.Take(data, capacity);
  // Else the page's events until one ends the wait.
  std::uint32_t waited = 0;
  for (;;) {
    std::uint32_t passed = 0;
    switch (page.Event(passed)) {
      case Page::Happened::wake: {
        // Nothing to take: the terminal's new size woke the wait.
        int n = page.Take(data, capacity);
        return n != 0 ? n : tabrix::host::web::kReadResized;
      }
      case Page::Happened::time:
        waited += passed;
        if (timeoutMs >= 0 && waited >= static_cast<std::uint32_t>(timeoutMs)) return 0;
        break;
      case Page::Happened::end:
        if (timeoutMs < 0) throw PageIdle{};
        page.clock += static_cast<std::uint32_t>(timeoutMs) - waited;
        return 0;
      case Page::Happened::nothing:
        break;
    }
  }
}

extern "C" int tabrix_web_pause() {
  std::uint32_t passed = 0;
  page.Event(passed);
  if (!page.interrupt) return 0;
  page.interrupt = false;
  ++page.interruptsHanded;
  return 1;
}

extern "C" void tabrix_web_write(const std::uint8_t*, int count) { Check(count >= 0); }

extern "C" void tabrix_web_discard_keys() {
  page.queue.clear();
  page.expected.clear();
}

extern "C" int tabrix_web_columns() { return page.columns; }
extern "C" int tabrix_web_rows() { return page.rows; }

extern "C" int tabrix_web_take_resize() {
  bool resized = page.resized;
  page.resized = false;
  return resized ? 1 : 0;
}

extern "C" void tabrix_web_take_interrupt_key(int taken) {
  page.interruptTaken = taken != 0;
  if (!page.interruptTaken) page.interrupt = false;
}

std::uint32_t tabrix::host::web::PageMilliseconds() { return page.clock; }

// ---- The program's side ----------------------------------------------

namespace {

using tabrix::host::InterruptFlag;
using tabrix::host::KeyRead;
using tabrix::host::web::WebTerminal;

// The flag was raised since the last look exactly when the page handed the
// interrupt key over meanwhile.
void CheckInterrupt(InterruptFlag& flag, int& handedSeen) {
  bool handed = page.interruptsHanded != handedSeen;
  handedSeen = page.interruptsHanded;
  Check(flag.Take() == handed);
}

// The keys the read gave are the next ones expected.
void CheckKeys(const std::uint8_t* data, std::size_t count) {
  Check(count <= page.expected.size());
  Check(count == 0 || std::memcmp(data, page.expected.data(), count) == 0);
  page.expected.drop(count);
}

void CheckedRead(WebTerminal& term, InterruptFlag& flag, int& handedSeen, std::size_t capacity,
                 int timeoutMs) {
  static std::uint8_t data[512];
  KeyRead r = term.ReadKeys(data, capacity, timeoutMs);
  Check(r.count <= capacity);
  Check(!(r.timedOut && r.ended));
  Check(r.count == 0 || (!r.timedOut && !r.ended));
  Check(!r.timedOut || timeoutMs >= 0);
  Check(!r.ended);  // the page's keys never end
  CheckKeys(data, r.count);
  bool woken = r.count == 0 && !r.timedOut;
  bool raised = page.interruptsHanded != handedSeen;
  Check(!woken || raised || page.resized);
  CheckInterrupt(flag, handedSeen);
}

void CheckedCursor(WebTerminal& term, InterruptFlag& flag, int& handedSeen) {
  std::optional<tabrix::host::ScreenCell> at = term.CursorPosition();
  if (at.has_value()) {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    auto answer = FirstAnswer(page.expected, row, column);
    Check(answer.has_value());
    Check(at->row == FromOne(row) && at->column == FromOne(column));
    page.expected.erase(answer->first, answer->second);
  }
  CheckInterrupt(flag, handedSeen);
}

constexpr int kTimeouts[] = {-1, 0, 1, 40, 200, 1000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  page = Page{};
  page.in = &in;
  WebTerminal term;
  InterruptFlag flag;
  int handedSeen = 0;
  term.Open();
  try {
    while (!in.Done()) {
      std::uint8_t step = in.Byte();
      switch (step % 8) {
        case 0:
        case 1: {
          std::size_t capacity = 1 + in.Byte() % 300;
          CheckedRead(term, flag, handedSeen, capacity, kTimeouts[in.Byte() % 6]);
          break;
        }
        case 2:
          CheckedCursor(term, flag, handedSeen);
          break;
        case 3:
          term.DiscardTypeAhead();
          Check(page.queue.empty());
          break;
        case 4: {
          bool resized = page.resized;
          Check(term.TakeEvents() == (resized ? tabrix::host::kTerminalResized : 0u));
          Check(!page.resized);
          auto s = term.Size();
          Check(s.columns == page.columns && s.rows == page.rows);
          break;
        }
        case 5: {
          static const std::uint8_t text[] = "Retlw 0x00\r\n";
          page.clock += in.Byte();
          term.Write(text, sizeof text - 1);
          CheckInterrupt(flag, handedSeen);
          break;
        }
        case 6:
          // The host takes the interrupt key over, or gives it back.
          if ((in.Byte() & 1) != 0) {
            term.TakeInterrupt(&flag);
            tabrix_web_take_interrupt_key(1);
          } else {
            tabrix_web_take_interrupt_key(0);
            term.TakeInterrupt(nullptr);
          }
          break;
        default:
          page.clock += in.Word();
          break;
      }
    }
  } catch (const PageIdle&) {
    // The program waits for ever: the page has nothing more.
  }
  // The waits run dry: everything typed comes out, the interrupt key too.
  // Each read takes a byte or ends the loop, so it ends.
  for (std::size_t reads = 0; reads < 100000; ++reads) {
    static std::uint8_t rest[256];
    int handedBefore = page.interruptsHanded;
    KeyRead r = term.ReadKeys(rest, sizeof rest, 0);
    CheckKeys(rest, r.count);
    CheckInterrupt(flag, handedSeen);
    if (r.count == 0 && page.interruptsHanded == handedBefore) break;
  }
  Check(page.expected.empty() && page.queue.empty());
  Check(!page.interrupt);
  term.Close();
  return 0;
}
