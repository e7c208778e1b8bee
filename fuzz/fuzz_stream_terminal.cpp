// The streams terminal (the console where there is no terminal) over a
// host whose standard input and standard error behave arbitrarily: reads of
// any size, the end of the input, failures, the interrupt key cutting a
// read short; writes that take part of what they are given, nothing, or
// fail; and a wait for the input, or none, that says input, time out or
// woken. Checked throughout:
//   - each ReadKeys sets at most one of its flags, and only with no keys;
//     its keys are the bytes the host's read gave, in order, at most the
//     capacity asked for, and each read asks the host for at most 65535
//     bytes and at most that capacity, on the standard input;
//   - ended exactly when the read failed or gave nothing; timedOut exactly
//     when the wait timed out; a wake or the interrupt key ends the read
//     with nothing; with no wait, the host is read at once, every time;
//   - each Write hands the standard error its own bytes, in order, each
//     call going on where the last one stopped with the rest, at most
//     65535 bytes of it; it stops at the first call that fails or takes
//     nothing, and otherwise hands them all.
//
// The input: byte 0, bit 0: the host gives a wait. Then operations, each a
// byte, op % 2:
//   0 a ReadKeys: a byte of the wait's answer (% 3: input, timed out,
//     woken), a count of the capacity (1 to 70000), a byte of the read's
//     outcome (% 4: bytes, the end, a failure, the interrupt key) and, for
//     bytes, a count of them, then that many bytes from the input;
//   1 a Write of a count (0 to 70000) of bytes, then a byte
//     of how many calls are scripted (1 to 8; the calls after them take
//     all) and, for each, a byte of its outcome (% 3: takes all, takes at
//     most the next byte's value, 0 being nothing, or fails) and that byte.
// A count is a byte below 255, or 255 and then two bytes, little-endian,
// and a byte whose bit 0 adds 4465 (up to 70000).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "checks.hpp"
#include "fake_host.hpp"
#include "host/stream_terminal.hpp"

namespace {

using tabrix::fuzz::Check;
using tabrix::fuzz::Input;
using tabrix::host::Handle;
using tabrix::host::KeyRead;
using tabrix::host::StreamWait;

constexpr std::size_t kLargest = 70000;

// What the next read of the standard input does.
struct ReadOutcome {
  enum class Kind : std::uint8_t { bytes, end, failure, interrupted };
  Kind kind = Kind::end;
  std::string bytes;  // for bytes: what the input has now
};

// What one write to the standard error does.
struct WriteOutcome {
  enum class Kind : std::uint8_t { all, part, failure };
  Kind kind = Kind::all;
  std::size_t most = 0;  // for part
};

// The standard handles of the fake host, scripted.
class ScriptedHost final : public tabrix::testing::FakeHost {
 public:
  std::deque<ReadOutcome> reads;
  std::deque<WriteOutcome> writes;
  std::string readGave;                // every byte the reads gave, in order
  const std::uint8_t* text = nullptr;  // of the Write under way
  std::size_t errorTook = 0;           // bytes of it the standard error took
  std::size_t capacity = 0;            // of the ReadKeys under way
  std::size_t toWrite = 0;             // the bytes of the Write under way
  int readCalls = 0;
  bool writeAfterStop = false;  // a write after one that failed or took nothing
  bool stopped = false;

  std::uint16_t Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override {
    Check(handle == kStandardInput);
    Check(count == (capacity < 0xFFFF ? capacity : 0xFFFF));
    ++readCalls;
    got = 0;
    Check(!reads.empty());
    ReadOutcome r = reads.front();
    reads.pop_front();
    switch (r.kind) {
      case ReadOutcome::Kind::bytes: {
        std::size_t n = r.bytes.size() < count ? r.bytes.size() : count;
        std::memcpy(data, r.bytes.data(), n);
        readGave.append(r.bytes, 0, n);
        got = static_cast<std::uint16_t>(n);
        return 0;
      }
      case ReadOutcome::Kind::end:
        return 0;
      case ReadOutcome::Kind::failure:
        return 162;
      case ReadOutcome::Kind::interrupted:
        return tabrix::host::kInterruptedCall;
    }
    return 0;
  }

  std::uint16_t Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    Check(handle == kStandardError);
    Check(data == text + errorTook);
    std::size_t rest = toWrite - errorTook;
    Check(count == (rest < 0xFFFF ? rest : 0xFFFF));
    if (stopped) writeAfterStop = true;
    written = 0;
    WriteOutcome w;
    if (!writes.empty()) {
      w = writes.front();
      writes.pop_front();
    }
    switch (w.kind) {
      case WriteOutcome::Kind::all:
        written = count;
        break;
      case WriteOutcome::Kind::part:
        written = static_cast<std::uint16_t>(w.most < count ? w.most : count);
        break;
      case WriteOutcome::Kind::failure:
        stopped = true;
        return 160;
    }
    if (written == 0) stopped = true;
    errorTook += written;
    return 0;
  }
};

// The host's wait, scripted by the test.
struct Wait {
  StreamWait::Ready next = StreamWait::Ready::input;
  int calls = 0;

  static StreamWait::Ready Await(void* context, int) {
    auto& w = *static_cast<Wait*>(context);
    ++w.calls;
    return w.next;
  }
};

std::size_t Count(Input& in) {
  std::size_t n = in.Byte();
  if (n < 255) return n;
  n = in.Word();
  return (in.Byte() & 1) != 0 ? n + (kLargest - 0xFFFF) : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::uint8_t keys[kLargest + 1];
  static std::uint8_t text[kLargest + 1];  // written from where it lies
  Input in{data, size};
  bool withWait = (in.Byte() & 1) != 0;

  ScriptedHost host;
  Wait wait;
  tabrix::host::StreamTerminal terminal;
  terminal.Bind(host, withWait ? StreamWait{&wait, Wait::Await} : StreamWait{});
  Check(terminal.Open() == tabrix::host::TerminalKind::streams);

  while (!in.Done()) {
    if (in.Byte() % 2 == 0) {
      wait.next = static_cast<StreamWait::Ready>(in.Byte() % 3);
      std::size_t capacity = Count(in) % kLargest + 1;  // 1 to 70000
      ReadOutcome r;
      r.kind = static_cast<ReadOutcome::Kind>(in.Byte() % 4);
      if (r.kind == ReadOutcome::Kind::bytes) {
        std::size_t n = Count(in) + 1;
        for (std::size_t k = 0; k < n && !in.Done(); ++k) r.bytes += static_cast<char>(in.Byte());
        if (r.bytes.empty()) r.bytes = "x";
      }
      host.reads.clear();
      host.reads.push_back(r);
      host.capacity = capacity;
      int callsBefore = host.readCalls;
      int waitsBefore = wait.calls;
      std::size_t gaveBefore = host.readGave.size();
      KeyRead got = terminal.ReadKeys(keys, capacity, withWait ? 50 : -1);

      Check(got.count <= capacity);
      Check(!(got.timedOut && got.ended));
      if (got.timedOut || got.ended) Check(got.count == 0);
      Check(wait.calls == waitsBefore + (withWait ? 1 : 0));
      bool waited = !withWait || wait.next == StreamWait::Ready::input;
      Check(host.readCalls == callsBefore + (waited ? 1 : 0));
      Check(got.timedOut == (withWait && wait.next == StreamWait::Ready::timedOut));
      bool endedExpected =
          waited && (r.kind == ReadOutcome::Kind::end || r.kind == ReadOutcome::Kind::failure);
      Check(got.ended == endedExpected);
      if (!waited || r.kind != ReadOutcome::Kind::bytes) Check(got.count == 0);
      if (waited && r.kind == ReadOutcome::Kind::bytes) {
        std::size_t room = capacity < 0xFFFF ? capacity : 0xFFFF;
        Check(got.count == (r.bytes.size() < room ? r.bytes.size() : room));
      }
      Check(host.readGave.size() == gaveBefore + got.count);
      Check(got.count == 0 || std::memcmp(keys, host.readGave.data() + gaveBefore, got.count) == 0);
    } else {
      std::size_t count = Count(in);
      int calls = in.Byte() % 8 + 1;
      host.writes.clear();
      for (int k = 0; k < calls; ++k) {
        WriteOutcome w;
        w.kind = static_cast<WriteOutcome::Kind>(in.Byte() % 3);
        w.most = in.Byte();
        host.writes.push_back(w);
      }
      // Past the scripted calls, every call takes all it is given.
      host.errorTook = 0;
      host.text = text;
      host.toWrite = count;
      host.stopped = false;
      host.writeAfterStop = false;
      terminal.Write(text, count);
      Check(!host.writeAfterStop);
      Check(host.errorTook <= count);
      Check(host.stopped || host.errorTook == count);
    }
  }
  terminal.Close();
  return 0;
}
