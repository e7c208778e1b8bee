// Run-time errors, the stack check and the one end sequence.

#include "runtime/run_time.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime_fixture.hpp"

namespace tabrix::runtime {
namespace {

using testing::EndStatus;
using testing::ProcessEnded;
using testing::RuntimeFixture;

std::string Line(std::uint8_t number, ErrorLocation where) {
  std::uint8_t line[kErrorLineLength];
  std::size_t n = FormatErrorLine(number, where, line);
  return {reinterpret_cast<const char*>(line), n};
}

TEST(ErrorLine, ThreeDigitsAndUpperCaseHexadecimal) {
  EXPECT_EQ(Line(106, {0, 0x01A4}), "Runtime error 106 at 0000:01A4.\r\n");
  EXPECT_EQ(Line(3, {0, 0x00E1}), "Runtime error 003 at 0000:00E1.\r\n");
  EXPECT_EQ(Line(5, {0xABCD, 0xEF09}), "Runtime error 005 at ABCD:EF09.\r\n");
  EXPECT_EQ(Line(255, {0xFFFF, 0xFFFF}), "Runtime error 255 at FFFF:FFFF.\r\n");
  EXPECT_EQ(Line(0, {0x02B1, 0x000D}), "Runtime error 000 at 02B1:000D.\r\n");
}

TEST(StartRuntime, ClearsTheProgramDataAndBindsTheConsoleChannels) {
  testing::FakeHost host;
  RunTime rt{};
  rt.ioStatus = 5;
  rt.exitCode = 3;
  std::byte data[8];
  for (auto& b : data) b = std::byte{0x5A};
  StartRuntime(rt, host, data);
  for (auto b : data) EXPECT_EQ(b, std::byte{0});
  EXPECT_EQ(rt.ioStatus, 0);
  EXPECT_EQ(rt.exitCode, 0);
  EXPECT_EQ(rt.errorLocation, kNoLocation);
  EXPECT_EQ(rt.consoleIn.mode, ModeInput);
  EXPECT_EQ(rt.consoleIn.handle, testing::FakeHost::kStandardInput);
  EXPECT_EQ(rt.consoleOut.mode, ModeOutput);
  EXPECT_EQ(rt.consoleOut.handle, testing::FakeHost::kStandardOutput);
  EXPECT_EQ(host.takeOvers, 1);
  EXPECT_TRUE(host.calls.empty());  // nothing read or written through it
}

// The interrupt key only raises the flag the host was given, whenever it
// comes; start-up goes on with both channels bound, and the flag is there
// for the console's start to act on.
TEST(StartRuntime, TheInterruptKeyDuringStartOnlyRaisesTheFlag) {
  struct InterruptingHost : testing::FakeHost {
    bool IsUnbufferedDevice(host::Handle handle) override {
      if (interrupt != nullptr) interrupt->Raise();
      return FakeHost::IsUnbufferedDevice(handle);
    }
    void InstallEventHandlers(host::InterruptFlag& flag,
                              const host::DivisionFault& fault) override {
      FakeHost::InstallEventHandlers(flag, fault);
      flag.Raise();
    }
  } host;
  RunTime rt{};
  std::byte data[8];
  EXPECT_NO_THROW(StartRuntime(rt, host, data));
  EXPECT_EQ(rt.consoleOut.mode, ModeOutput);
  EXPECT_EQ(host.takeOvers, 1);
  EXPECT_EQ(host.interrupt, &rt.interrupt);
  EXPECT_TRUE(rt.interrupt.Raised());
}

TEST(EndSequence, CheckIoRaisesThePendingErrorAtItsSite) {
  RuntimeFixture fx;
  CheckIo(fx.rt, Site(0x0043));  // returns: nothing pending
  fx.rt.ioStatus = 3;
  EXPECT_EQ(EndStatus([&] { CheckIo(fx.rt, Site(0x00E1)); }), 3);
  EXPECT_EQ(fx.host.DirectText(), "Runtime error 003 at 0000:00E1.\r\n");
  EXPECT_EQ(fx.host.giveBacks, 1);
  EXPECT_EQ(fx.rt.consoleIn.mode, ModeClosed);
  EXPECT_EQ(fx.rt.consoleOut.mode, ModeClosed);
}

TEST(EndSequence, TerminateWritesNoLine) {
  RuntimeFixture fx;
  EXPECT_EQ(EndStatus([&] { Terminate(fx.rt, 0); }), 0);
  EXPECT_TRUE(fx.host.directOutput.empty());
  RuntimeFixture again;
  EXPECT_EQ(EndStatus([&] { Terminate(again.rt, 255); }), 255);
  EXPECT_TRUE(again.host.directOutput.empty());
}

TEST(EndSequence, ExitStatusIsTheErrorModulo256) {
  RuntimeFixture fx;
  EXPECT_EQ(EndStatus([&] { RaiseRuntimeError(fx.rt, 0x0165, {0, 1}); }), 0x65);
  EXPECT_EQ(fx.host.DirectText(), "Runtime error 101 at 0000:0001.\r\n");
}

// The line goes out a character at a time, each failure ignored: an output
// that fails after ten bytes, a whole call at a time, keeps those ten.
TEST(EndSequence, TheErrorLineGoesOutACharacterAtATime) {
  struct FillingHost : testing::FakeHost {
    std::size_t calls = 0;
    void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
      ++calls;
      if (directOutput.size() + count <= 10) FakeHost::WriteStandardOutput(data, count);
    }
  };
  RuntimeFixture fx;
  FillingHost host;
  fx.rt.host = &host;
  EXPECT_EQ(EndStatus([&] { RaiseRuntimeError(fx.rt, 101, Site(0x00E1)); }), 101);
  EXPECT_EQ(host.DirectText(), "Runtime er");
  EXPECT_EQ(host.calls, std::string("Runtime error 101 at 0000:00E1.\r\n").size());
}

TEST(EndSequence, ConsoleOutputStillHeldComesOutBeforeTheLine) {
  RuntimeFixture fx;
  fx.host.standardOutputIsDevice = false;
  RewriteText(fx.rt, fx.rt.consoleOut);  // held until the close, like a disk file
  WriteText(fx.rt, fx.rt.consoleOut, fx.Text("pending"), 0);
  fx.rt.ioStatus = 106;
  EXPECT_EQ(EndStatus([&] { CheckIo(fx.rt, Site(0x00BC)); }), 106);
  EXPECT_EQ(fx.host.StandardText(), "pending");
  EXPECT_EQ(fx.host.DirectText(), "Runtime error 106 at 0000:00BC.\r\n");
}

TEST(EndSequence, AFailingConsoleCloseChangesNeitherStatusNorLine) {
  RuntimeFixture fx;
  fx.host.faults.push_back({0, 162, 0});  // the console's last transfer
  EXPECT_EQ(EndStatus([&] { RaiseRuntimeError(fx.rt, 5, Site(0x00E1)); }), 5);
  EXPECT_EQ(fx.host.DirectText(), "Runtime error 005 at 0000:00E1.\r\n");
}

TEST(EndSequence, DivisionFaultAndInterruptKeyReachTheEnd) {
  RuntimeFixture fx;
  ASSERT_NE(fx.host.divisionFault.handler, nullptr);
  EXPECT_EQ(
      EndStatus([&] { fx.host.divisionFault.handler(fx.host.divisionFault.context, 0x12345); }),
      200);
  EXPECT_EQ(fx.host.DirectText(), "Runtime error 200 at 1234:0005.\r\n");
  // Before the console runs, the console's start acts on the key: the end
  // at once, with no line and nothing shown.
  RuntimeFixture other;
  other.host.interrupt->Raise();
  EXPECT_EQ(EndStatus([&] { StartConsole(other.rt); }), 255);
  EXPECT_TRUE(other.host.directOutput.empty());
  EXPECT_TRUE(other.host.standardOutput.empty());
}

// The end sequence runs once: ending the process again from inside it (a
// fault while the channels close) ends it at once with the code chosen.
TEST(EndSequence, IsNeverEnteredTwice) {
  struct FaultingHost : testing::FakeHost {
    runtime::RunTime* rt = nullptr;
    void RestoreEventHandlers() override {
      FakeHost::RestoreEventHandlers();
      if (giveBacks == 1) RaiseRuntimeError(*rt, 162, Site(0x0001));
    }
  };
  FaultingHost host;
  RunTime rt{};
  host.rt = &rt;
  std::byte data[8];
  StartRuntime(rt, host, data);
  EXPECT_EQ(EndStatus([&] { RaiseRuntimeError(rt, 3, Site(0x00E1)); }), 3);
  EXPECT_EQ(host.giveBacks, 1);
  EXPECT_TRUE(host.directOutput.empty());  // ended inside, before the line
}

TEST(CheckStack, NeedsTheSizeThe512ByteReserveAndTheLimit) {
  struct Case {
    std::size_t room;
    std::uint16_t size;
    std::uint16_t limit;
    bool passes;
  } cases[] = {
      {1 << 20, 0x200, 0, true},
      {0x200 + 512, 0x200, 0, false},
      {0x200 + 513, 0x200, 0, true},
      {0x200 + 512 + 229, 0x200, 230, false},
      {0x200 + 512 + 230, 0x200, 230, true},
      {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    RuntimeFixture fx;
    fx.host.stackRoom = c.room;
    fx.rt.stackLimit = c.limit;
    int status = -1;
    try {
      CheckStack(fx.rt, Site(0x0009), c.size);
    } catch (const ProcessEnded& e) {
      status = e.status;
    }
    EXPECT_EQ(status, c.passes ? -1 : 202) << c.room;
    if (!c.passes) {
      EXPECT_EQ(fx.host.DirectText(), "Runtime error 202 at 0000:0009.\r\n");
    }
  }
}

}  // namespace
}  // namespace tabrix::runtime
