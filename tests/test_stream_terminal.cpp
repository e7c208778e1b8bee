// The streams terminal, where there is no terminal: the host's wait, its
// read of the standard input, and what is shown on its standard error.

#include "host/stream_terminal.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "fake_host.hpp"

namespace tabrix::testing {
namespace {

using Ready = host::StreamWait::Ready;

// A wait that answers from a script and counts its calls.
struct ScriptedWait {
  Ready next = Ready::input;
  int waits = 0;
  int lastTimeout = 0;

  static Ready Await(void* context, int timeoutMs) {
    auto& w = *static_cast<ScriptedWait*>(context);
    ++w.waits;
    w.lastTimeout = timeoutMs;
    return w.next;
  }
  host::StreamWait For() { return {this, Await}; }
};

// The fake host, its read of the standard input failing as told.
class StreamHost final : public FakeHost {
 public:
  std::uint16_t readResult = 0;
  int reads = 0;
  std::uint16_t Read(host::Handle handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override {
    ++reads;
    got = 0;
    if (readResult != 0) return readResult;
    return FakeHost::Read(handle, data, count, got);
  }
};

TEST(StreamTerminal, WaitAndReadMakeOneOutcome) {
  struct Case {
    const char* label;
    Ready wait;
    std::uint16_t read;  // the read's result, after a wait for input
    std::string input;
    std::size_t count;
    bool timedOut, ended, readMade;
  };
  const Case cases[] = {
      {"keys", Ready::input, 0, "ab", 2, false, false, true},
      {"the input ended", Ready::input, 0, "", 0, false, true, true},
      {"the read failed", Ready::input, 6, "ab", 0, false, true, true},
      {"the interrupt key cut the read short", Ready::input, host::kInterruptedCall, "ab", 0, false,
       false, true},
      {"the wait's time ran out", Ready::timedOut, 0, "ab", 0, true, false, false},
      {"the wait was woken", Ready::woken, 0, "ab", 0, false, false, false},
  };
  for (const Case& c : cases) {
    StreamHost h;
    h.input = c.input;
    h.readResult = c.read;
    ScriptedWait wait;
    wait.next = c.wait;
    host::StreamTerminal t;
    t.Bind(h, wait.For());
    EXPECT_EQ(t.Open(), host::TerminalKind::streams);
    std::uint8_t keys[8];
    host::KeyRead r = t.ReadKeys(keys, sizeof keys, 50);
    EXPECT_EQ(wait.lastTimeout, 50) << c.label;
    EXPECT_EQ(r.count, c.count) << c.label;
    EXPECT_EQ(r.timedOut, c.timedOut) << c.label;
    EXPECT_EQ(r.ended, c.ended) << c.label;
    EXPECT_EQ(h.reads, c.readMade ? 1 : 0) << c.label;
  }
}

TEST(StreamTerminal, WithoutAWaitTheReadIsTheWait) {
  StreamHost h;
  h.input = "x";
  host::StreamTerminal t;
  t.Bind(h);
  std::uint8_t keys[8];
  host::KeyRead r = t.ReadKeys(keys, sizeof keys, 50);
  EXPECT_EQ(r.count, 1U);
  EXPECT_EQ(keys[0], 'x');
  EXPECT_FALSE(r.timedOut);
}

TEST(StreamTerminal, ShowsOnTheStandardErrorUntilAWriteFails) {
  FakeHost h;
  host::StreamTerminal t;
  t.Bind(h);
  const std::string text = "Elija nombre\r\n";
  // The first write takes 5 bytes and says no more, the next ones all.
  h.faults = {{0, 0, 5}};
  t.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(h.ErrorText(), text);
  EXPECT_TRUE(h.standardOutput.empty());

  FakeHost failing;
  failing.faults = {{0, 160, 3}};
  t.Bind(failing);
  t.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(failing.ErrorText(), "Eli");
  EXPECT_EQ(failing.calls.size(), 1U) << "nothing more after the failure";
}

}  // namespace
}  // namespace tabrix::testing
