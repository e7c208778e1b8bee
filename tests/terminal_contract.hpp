#pragma once
// The promises every host's terminal keeps, whatever it talks to: written
// once here, run against each host's terminal by the host's own tests.
//
// A host instantiates the suite with a harness of its own:
//
//   struct Harness {
//     // Runs the case against a fresh terminal, not yet open, with the
//     // host's keyboard and screen behind it; a failure in the case fails
//     // the test.
//     template <class Case> static void Run(Case&& check);  // check(Driver&)
//   };
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(HostContract, TerminalContract, Harness);
//
// CTest names a case after the first of these names, so each host names
// its instantiation ...Contract, and `ctest -R Contract` selects them all.
//
// The Driver is what the case types on and wakes with (the class below).
// The terminal is one per process on every host, so a harness runs each
// case in a process of its own.
//
// What a wait's outcome means here: a read with keys has a count; a wake's
// read has no count and is neither timed out nor ended.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host/host.hpp"

namespace tabrix::host::contract {

// The keyboard and the screen of the terminal under test, as a case
// drives them.
class Driver {
 public:
  virtual ~Driver() = default;

  virtual Terminal& Tested() = 0;

  // Types the keys (printable ASCII and Enter, "\r"); when it returns the
  // terminal can read them.
  virtual void Type(std::string_view keys) = 0;

  // The host's own wake of a wait for keys.
  virtual void Wake() = 0;

  // The same, a moment from now, while the terminal waits: each returns at
  // once, and the keys or the wake come from wherever the host's come (a
  // thread of its own, a timer of the page).
  virtual void TypeSoon(std::string_view keys) = 0;
  virtual void WakeSoon() = 0;

  // Where the terminal will say the cursor is when asked next, a cell
  // within the first 80 columns and 24 rows, and the keys typed right
  // after its answer.
  virtual void PlaceCursor(ScreenCell cell, std::string_view keysAfter) = 0;

  // The modes of the terminal as Open finds and Close leaves them, as text
  // that compares equal exactly when the modes are equal.
  virtual std::string Modes() = 0;
};

// What the reads of up to want bytes of keys give, each waiting at most
// timeoutMs; it stops at the first read without keys.
inline std::string ReadKeys(Terminal& terminal, std::size_t want, int timeoutMs = 2000) {
  std::string keys;
  std::uint8_t data[64];
  while (keys.size() < want) {
    KeyRead r = terminal.ReadKeys(data, sizeof data, timeoutMs);
    if (r.count == 0) break;
    keys.append(reinterpret_cast<const char*>(data), r.count);
  }
  return keys;
}

// True when nothing more is there to read within a short wait.
inline ::testing::AssertionResult NothingToRead(Terminal& terminal) {
  std::uint8_t data[64];
  KeyRead r = terminal.ReadKeys(data, sizeof data, 40);
  if (r.count == 0 && r.timedOut) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "read " << r.count << " bytes \""
                                       << std::string(reinterpret_cast<const char*>(data), r.count)
                                       << "\", timed out " << r.timedOut << ", ended " << r.ended;
}

inline void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An action a moment from now on a thread of its own, for the drivers
// whose keyboard any thread may type on; the next one, or the end, waits
// for it.
class Soon {
 public:
  static constexpr int kDelayMs = 100;

  Soon() = default;
  Soon(const Soon&) = delete;
  Soon& operator=(const Soon&) = delete;
  ~Soon() { Join(); }

  void Run(std::function<void()> action) {
    Join();
    thread_ = std::thread([action = std::move(action)] {
      Pause(kDelayMs);
      action();
    });
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::thread thread_;
};

template <class Harness>
class TerminalContract : public ::testing::Test {};
TYPED_TEST_SUITE_P(TerminalContract);

// A wait with a limit and nothing typed ends when the time runs out, and
// not before (the clock's own granularity aside).
TYPED_TEST_P(TerminalContract, TimeoutEndsAWait) {
  for (int timeoutMs : {0, 30, 120}) {
    SCOPED_TRACE("timeout " + std::to_string(timeoutMs));
    TypeParam::Run([timeoutMs](Driver& d) {
      Terminal& t = d.Tested();
      t.Open();
      std::uint8_t data[16];
      std::uint32_t start = t.Milliseconds();
      KeyRead r = t.ReadKeys(data, sizeof data, timeoutMs);
      std::uint32_t elapsed = t.Milliseconds() - start;
      EXPECT_TRUE(r.timedOut);
      EXPECT_FALSE(r.ended);
      EXPECT_EQ(r.count, 0u);
      EXPECT_GE(elapsed + 16, static_cast<std::uint32_t>(timeoutMs));
      t.Close();
    });
  }
}

// Keys typed while the terminal waits without limit end the wait.
TYPED_TEST_P(TerminalContract, KeysEndAWait) {
  TypeParam::Run([](Driver& d) {
    Terminal& t = d.Tested();
    t.Open();
    d.TypeSoon("k");
    std::uint8_t data[16];
    KeyRead r = t.ReadKeys(data, sizeof data, -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), r.count), "k");
    t.Close();
  });
}

// The host's wake ends a wait at once, without keys, whether it comes
// before the wait or during it; the keys typed after it are read as ever.
TYPED_TEST_P(TerminalContract, WakeEndsAWaitAtOnce) {
  struct Case {
    const char* label;
    bool during;    // the wake comes while the terminal waits
    int timeoutMs;  // long enough that running out would show
  };
  const Case cases[] = {
      {"before a wait without limit", false, -1},
      {"during a wait without limit", true, -1},
      {"during a wait with a long limit", true, 5000},
      {"before a wait with a long limit", false, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TypeParam::Run([&c](Driver& d) {
      Terminal& t = d.Tested();
      t.Open();
      if (c.during) {
        d.WakeSoon();
      } else {
        d.Wake();
      }
      std::uint8_t data[16];
      KeyRead r = t.ReadKeys(data, sizeof data, c.timeoutMs);
      EXPECT_EQ(r.count, 0u);
      EXPECT_FALSE(r.timedOut);
      EXPECT_FALSE(r.ended);
      d.Type("z");
      EXPECT_EQ(ReadKeys(t, 1), "z");
      t.Close();
    });
  }
}

// What was typed and not yet read is gone after DiscardTypeAhead, also
// what the terminal itself held back while it was asked for the cursor;
// what is typed next is read.
TYPED_TEST_P(TerminalContract, DiscardTypeAheadDropsWhatWasTyped) {
  for (bool heldByCursorQuestion : {false, true}) {
    SCOPED_TRACE(heldByCursorQuestion ? "keys held while the cursor was asked" : "keys typed");
    TypeParam::Run([heldByCursorQuestion](Driver& d) {
      Terminal& t = d.Tested();
      t.Open();
      d.Type("abc");
      if (heldByCursorQuestion) {
        d.PlaceCursor({2, 0}, "de");
        EXPECT_TRUE(t.CursorPosition().has_value());
      }
      t.DiscardTypeAhead();
      EXPECT_TRUE(NothingToRead(t));
      d.Type("x");
      EXPECT_EQ(ReadKeys(t, 1), "x");
      t.Close();
    });
  }
}

// Close gives back the modes Open found; called without Open, or a second
// time, it changes nothing.
TYPED_TEST_P(TerminalContract, CloseTwiceAndWithoutOpen) {
  TypeParam::Run([](Driver& d) {
    Terminal& t = d.Tested();
    const std::string before = d.Modes();
    t.Close();
    EXPECT_EQ(d.Modes(), before) << "a Close without Open";
    t.Open();
    EXPECT_NE(d.Modes(), before) << "Open takes the terminal";
    t.Close();
    EXPECT_EQ(d.Modes(), before);
    t.Close();
    EXPECT_EQ(d.Modes(), before) << "a second Close";
  });
}

// Keys typed before Open, Enter among them, are read after it in order.
TYPED_TEST_P(TerminalContract, KeysTypedBeforeOpenAreKept) {
  TypeParam::Run([](Driver& d) {
    Terminal& t = d.Tested();
    d.Type("ab\rc");
    t.Open();
    EXPECT_EQ(ReadKeys(t, 4), "ab\rc");
    EXPECT_TRUE(NothingToRead(t));
    t.Close();
  });
}

// CursorPosition gives the cell the terminal says; the keys typed before
// the question and right after the answer are read after it, in order,
// and nothing of the answer is among them.
TYPED_TEST_P(TerminalContract, CursorReportIsCutOutOfTheKeys) {
  struct Case {
    ScreenCell cell;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {{0, 0}, "", ""},
      {{41, 0}, "ab", "cd"},
      {{7, 3}, "x", "\r"},
      {{79, 23}, "", "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("cursor at ") + std::to_string(c.cell.column) + "," +
                 std::to_string(c.cell.row) + " after \"" + c.before + "\" before \"" + c.after +
                 "\"");
    TypeParam::Run([&c](Driver& d) {
      Terminal& t = d.Tested();
      t.Open();
      d.Type(c.before);
      d.PlaceCursor(c.cell, c.after);
      std::optional<ScreenCell> at = t.CursorPosition();
      ASSERT_TRUE(at.has_value());
      EXPECT_EQ(at->column, c.cell.column);
      EXPECT_EQ(at->row, c.cell.row);
      std::string keys = std::string(c.before) + c.after;
      EXPECT_EQ(ReadKeys(t, keys.size()), keys);
      EXPECT_TRUE(NothingToRead(t));
      t.Close();
    });
  }
}

REGISTER_TYPED_TEST_SUITE_P(TerminalContract, TimeoutEndsAWait, KeysEndAWait, WakeEndsAWaitAtOnce,
                            DiscardTypeAheadDropsWhatWasTyped, CloseTwiceAndWithoutOpen,
                            KeysTypedBeforeOpenAreKept, CursorReportIsCutOutOfTheKeys);

}  // namespace tabrix::host::contract
