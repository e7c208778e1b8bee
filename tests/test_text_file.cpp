// The write path of a text channel and the file driver.

#include "runtime/text_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "runtime_fixture.hpp"

namespace tabrix::runtime {
namespace {

using testing::EndStatus;
using testing::FakeHost;
using testing::RuntimeFixture;

class TextFileTest : public ::testing::Test, public RuntimeFixture {
 protected:
  TextFile f{};

  void Open(const std::string& name) {
    AssignText(f, Text(name));
    RewriteText(rt, f);
  }
  std::string Bytes(const std::string& name) {
    const FakeHost::File* file = host.FileNamed(name);
    return file == nullptr ? "<none>" : std::string(file->bytes.begin(), file->bytes.end());
  }
};

TEST_F(TextFileTest, AssignTextCutsTheNameAt79CharactersOrANul) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"TABLA.INC", "TABLA.INC"},
      {std::string(100, 'x'), std::string(79, 'x')},
      {std::string(79, 'y'), std::string(79, 'y')},
      {std::string("ab\0cd", 5), "ab"},
      {"", ""},
  };
  for (const Case& c : cases) {
    AssignText(f, Text(c.name));
    EXPECT_EQ(std::string(f.name), c.expected);
    EXPECT_EQ(f.mode, ModeClosed);
    EXPECT_EQ(f.capacity, 128);
    EXPECT_EQ(f.data, f.buffer);
  }
}

TEST_F(TextFileTest, DiskFileReceivesWholeBlocksAndTheRestAtTheClose) {
  Open("t.inc");
  ASSERT_EQ(rt.ioStatus, 0);
  std::string line(50, 'a');
  for (int i = 0; i < 6; ++i) {
    WriteText(rt, f, Text(line), 0);
    WriteLineEnd(rt, f);  // no flush for a disk file
  }
  // 312 bytes: two blocks reached the disk, 56 bytes are held.
  EXPECT_EQ(host.FileNamed("t.inc")->writes, (std::vector<std::size_t>{128, 128}));
  EXPECT_EQ(f.pos, 56);
  CloseText(rt, f);
  EXPECT_EQ(rt.ioStatus, 0);
  EXPECT_EQ(host.FileNamed("t.inc")->writes, (std::vector<std::size_t>{128, 128, 56}));
  EXPECT_EQ(Bytes("t.inc").size(), 312u);
  EXPECT_FALSE(host.FileNamed("t.inc")->open);
  EXPECT_EQ(f.mode, ModeClosed);
}

TEST_F(TextFileTest, ExactMultipleOfTheBlockGetsAFinalWriteOfNothing) {
  Open("t.inc");
  WriteText(rt, f, Text(std::string(126, 'b')), 0);
  WriteLineEnd(rt, f);
  CloseText(rt, f);
  EXPECT_EQ(host.FileNamed("t.inc")->writes, (std::vector<std::size_t>{128, 0}));
}

TEST_F(TextFileTest, DeviceReceivesEachStatementAtItsEnd) {
  host.deviceNames["/dev/lp"] = true;
  Open("/dev/lp");
  WriteText(rt, f, Text("abc"), 0);
  WriteLineEnd(rt, f);
  WriteText(rt, f, Text(std::string(200, 'z')), 0);
  FlushText(rt, f);
  EXPECT_EQ(host.FileNamed("/dev/lp")->writes, (std::vector<std::size_t>{5, 128, 72}));
}

TEST_F(TextFileTest, EmptyNameWritesToStandardOutputAndTheCloseLeavesItOpen) {
  host.standardOutputIsDevice = false;
  Open("");
  WriteText(rt, f, Text("hola"), 0);
  WriteLineEnd(rt, f);
  EXPECT_EQ(host.StandardText(), "");
  CloseText(rt, f);
  EXPECT_EQ(host.StandardText(), "hola\r\n");
  for (const std::string& call : host.calls) EXPECT_NE(call.rfind("close", 0), 0u) << call;
}

TEST_F(TextFileTest, WriteIntegerAndWidths) {
  struct Case {
    std::int32_t value;
    std::int16_t width;
    std::string expected;
  } cases[] = {
      {0, 0, "0"},
      {-1, 0, "-1"},
      {5, 0, "5"},
      {-32768, 0, "-32768"},
      {2147483647, 0, "2147483647"},
      {INT32_MIN, 0, "-2147483648"},
      {42, 5, "   42"},
      {-42, 2, "-42"},
      {7, -3, "7"},
  };
  host.standardOutputIsDevice = false;
  Open("");
  for (const Case& c : cases) {
    host.standardOutput.clear();
    WriteInteger(rt, f, c.value, c.width);
    FlushText(rt, f);
    CloseText(rt, f);
    RewriteText(rt, f);
    EXPECT_EQ(host.StandardText(), c.expected) << c.value;
  }
}

TEST_F(TextFileTest, EmptyTextWithWidthZeroLooksAtNothing) {
  // Not even at a channel that was never opened.
  TextFile closed{};
  WriteText(rt, closed, Str255{}, 0);
  EXPECT_EQ(rt.ioStatus, 0);
  WriteText(rt, closed, Str255{}, 3);
  EXPECT_EQ(rt.ioStatus, kErrorNotOpenForOutput);
}

TEST_F(TextFileTest, GuardsAgainstMisuse) {
  TextFile never{};
  RewriteText(rt, never);
  EXPECT_EQ(rt.ioStatus, kErrorNotAssigned);
  EXPECT_TRUE(host.calls.empty());

  rt.ioStatus = 0;
  AssignText(f, Text("x"));
  CloseText(rt, f);
  EXPECT_EQ(rt.ioStatus, kErrorNotOpen);

  rt.ioStatus = 0;
  WriteText(rt, f, Text("x"), 0);
  EXPECT_EQ(rt.ioStatus, kErrorNotOpenForOutput);

  rt.ioStatus = 0;
  WriteLineEnd(rt, f);
  EXPECT_EQ(rt.ioStatus, kErrorNotOpenForOutput);
}

TEST_F(TextFileTest, CloseOfAChannelCaughtHalfOpenReleasesNothing) {
  // The interrupt key can end the process between the mode and the
  // operations of an open; the end sequence still closes the channel.
  AssignText(f, Text(""));
  f.mode = ModeOutput;
  CloseText(rt, f);
  EXPECT_EQ(f.mode, ModeClosed);
  EXPECT_EQ(rt.ioStatus, 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(TextFileTest, RefusedCreateLeavesTheChannelClosed) {
  host.createErrors["nodir/x"] = 3;
  Open("nodir/x");
  EXPECT_EQ(rt.ioStatus, 3);
  EXPECT_EQ(f.mode, ModeClosed);
}

TEST_F(TextFileTest, RewriteOfAnOpenChannelClosesItFirst) {
  Open("a");
  WriteText(rt, f, Text("held"), 0);
  RewriteText(rt, f);
  EXPECT_EQ(Bytes("a"), "held");
  EXPECT_FALSE(host.files[0].open);
  ASSERT_EQ(host.files.size(), 2u);
  EXPECT_TRUE(host.files[1].open);
  EXPECT_EQ(f.mode, ModeOutput);
}

// A fault at each transfer of a statement: IoStatus holds the transfer's
// number, the rest of the run still goes into the buffer, and the elements
// after it do nothing.
TEST_F(TextFileTest, FailingTransferDoesNotStopTheRunButSkipsTheRestOfTheStatement) {
  Open("t");                           // call 0 is the create
  host.faults.push_back({1, 162, 0});  // the first block write
  WriteText(rt, f, Text(std::string(255, 'r')), 0);
  EXPECT_EQ(rt.ioStatus, 162);
  // Both transfers of the run were made: 255 bytes fill the buffer once,
  // the second block is not reached.
  EXPECT_EQ(host.FileNamed("t")->writes, (std::vector<std::size_t>{128}));
  EXPECT_EQ(f.pos, 127);
  WriteText(rt, f, Text(std::string(10, 's')), 0);
  WriteLineEnd(rt, f);
  EXPECT_EQ(f.pos, 127);  // skipped
  EXPECT_EQ(rt.ioStatus, 162);
}

TEST_F(TextFileTest, RunLongerThanTwoBlocksHandsEveryFullBufferOver) {
  Open("t");
  host.faults.push_back({1, 0, 100});  // the first block: a short write
  WriteText(rt, f, Text(std::string(255, 'r')), 0);
  WriteText(rt, f, Text("x"), 0);  // skipped: IoStatus is set
  EXPECT_EQ(rt.ioStatus, kErrorShortWrite);
  EXPECT_EQ(Bytes("t").size(), 100u);
  // A second full buffer within one run is handed over too.
  rt.ioStatus = 0;
  host.faults.push_back({2, 5, 0});
  host.faults.push_back({3, 0, 128});
  WriteText(rt, f, Text(std::string(255, 'q')), 0);
  EXPECT_EQ(rt.ioStatus, 5);
  EXPECT_EQ(host.FileNamed("t")->writes.size(), 3u);
}

TEST_F(TextFileTest, LineEndFlushesEvenWhenItsOwnTransferFailed) {
  host.deviceNames["dev"] = true;
  Open("dev");
  WriteText(rt, f, Text(std::string(127, 'd')), 0);
  host.faults.push_back({1, 160, 0});  // the transfer when CR fills the buffer
  WriteLineEnd(rt, f);
  EXPECT_EQ(rt.ioStatus, 160);
  // The LF went into the emptied buffer and the flush handed it over.
  EXPECT_EQ(host.FileNamed("dev")->writes, (std::vector<std::size_t>{128, 1}));
}

// A line put at once leaves what its elements leave: the same bytes handed
// over in the same transfers, the same buffer and the same IoStatus,
// wherever in the buffer the line starts, on a disk file and on a device,
// with the transfer inside the line (if any) failing, short or fine.
TEST(WriteLineAtOnce, LeavesWhatTheElementsLeave) {
  const std::string line = "7F  ; *** Mitad de la tabla   ;   Paso=16383";
  const FakeHost::Fault faults[] = {{-1, 0, 0}, {1, 162, 0}, {1, 0, 100}};
  int atOnce = 0;
  for (bool device : {false, true}) {
    for (const FakeHost::Fault& fault : faults) {
      for (std::size_t start = 0; start < kBufferSize; ++start) {
        RuntimeFixture elements;
        RuntimeFixture whole;
        TextFile a{};
        TextFile b{};
        for (auto [fx, f] : {std::pair{&elements, &a}, std::pair{&whole, &b}}) {
          if (device) fx->host.deviceNames["t"] = true;
          AssignText(*f, fx->Text("t"));
          RewriteText(fx->rt, *f);  // call 0
          if (start > 0) WriteText(fx->rt, *f, fx->Text(std::string(start, '.')), 0);
          fx->host.faults.push_back(fault);
        }
        WriteText(elements.rt, a, elements.Text(line), 0);
        WriteLineEnd(elements.rt, a);
        const auto* text = reinterpret_cast<const std::uint8_t*>(line.data());
        if (WriteLineAtOnce(whole.rt, b, text, line.size())) {
          ++atOnce;
        } else {
          WriteText(whole.rt, b, whole.Text(line), 0);
          WriteLineEnd(whole.rt, b);
        }
        std::string what = (device ? "device, " : "disk, ") + std::to_string(fault.call) + " " +
                           std::to_string(fault.error) + ", start " + std::to_string(start);
        EXPECT_EQ(whole.host.FileNamed("t")->writes, elements.host.FileNamed("t")->writes) << what;
        EXPECT_EQ(whole.host.FileNamed("t")->bytes, elements.host.FileNamed("t")->bytes) << what;
        EXPECT_EQ(whole.rt.ioStatus, elements.rt.ioStatus) << what;
        ASSERT_EQ(b.pos, a.pos) << what;
        EXPECT_EQ(std::string(b.buffer, b.buffer + b.pos), std::string(a.buffer, a.buffer + a.pos))
            << what;
      }
    }
  }
  // The line and its line end fit from every start up to 128 - 46.
  EXPECT_EQ(atOnce, 2 * 3 * static_cast<int>(kBufferSize - line.size() - 1));
}

// A line is never put at once over a pending error or on a channel not open
// for output: the elements decide what happens then.
TEST_F(TextFileTest, LineAtOnceLeavesPendingErrorsAndClosedChannelsToTheElements) {
  const std::uint8_t text[] = {'a', 'b'};
  AssignText(f, Text("t"));
  EXPECT_FALSE(WriteLineAtOnce(rt, f, text, sizeof text));
  EXPECT_EQ(rt.ioStatus, 0);
  RewriteText(rt, f);
  rt.ioStatus = 101;
  EXPECT_FALSE(WriteLineAtOnce(rt, f, text, sizeof text));
  EXPECT_EQ(f.pos, 0);
  rt.ioStatus = 0;
  EXPECT_TRUE(WriteLineAtOnce(rt, f, text, sizeof text));
  EXPECT_EQ(std::string(f.buffer, f.buffer + f.pos), "ab\r\n");
}

TEST_F(TextFileTest, CloseIsMadeEvenWhenTheLastTransferFailedAndKeepsTheCloseNumber) {
  struct Case {
    std::vector<FakeHost::Fault> faults;
    std::int16_t expected;
  } cases[] = {
      {{{1, 0, 3}}, kErrorShortWrite},  // the rest, cut short
      {{{1, 162, 0}}, 162},             // the rest refused
      {{{2, 6, 0}}, 6},                 // the close refused
      {{{1, 162, 0}, {2, 6, 0}}, 6},    // both: the close's number stays
  };
  for (const Case& c : cases) {
    RuntimeFixture fresh;
    fresh.host.faults = c.faults;
    TextFile t{};
    AssignText(t, fresh.Text("t"));
    RewriteText(fresh.rt, t);
    WriteText(fresh.rt, t, fresh.Text("abcdef"), 0);
    CloseText(fresh.rt, t);
    EXPECT_EQ(fresh.rt.ioStatus, c.expected);
    EXPECT_EQ(t.mode, ModeClosed);
    EXPECT_FALSE(fresh.host.FileNamed("t")->open);
  }
}

// A create or a write that waited and was cut short by the interrupt key
// ends the process as that key does: 255, no error line, nothing stored.
TEST(FileDriver, ACallCutShortByTheInterruptKeyEndsWith255) {
  for (int call : {0, 1}) {  // the create, the first block's write
    RuntimeFixture fx;
    fx.host.faults.push_back({call, host::kInterruptedCall, 0});
    TextFile t{};
    int status = EndStatus([&] {
      AssignText(t, fx.Text("fifo"));
      RewriteText(fx.rt, t);
      WriteText(fx.rt, t, fx.Text(std::string(128, 'x')), 0);
    });
    EXPECT_EQ(status, 255) << call;
    EXPECT_EQ(fx.host.DirectText(), "") << call;
    EXPECT_EQ(fx.rt.ioStatus, 0) << call;
  }
}

TEST_F(TextFileTest, PendingErrorSkipsWritesButNotRewriteOrClose) {
  Open("t");
  rt.ioStatus = 3;
  WriteText(rt, f, Text("x"), 0);
  WriteInteger(rt, f, 12, 0);
  WriteLineEnd(rt, f);
  EXPECT_EQ(f.pos, 0);
  CloseText(rt, f);
  EXPECT_FALSE(host.FileNamed("t")->open);
  AssignText(f, Text("u"));
  RewriteText(rt, f);
  EXPECT_NE(host.FileNamed("u"), nullptr);
  EXPECT_EQ(rt.ioStatus, 3);
}

}  // namespace
}  // namespace tabrix::runtime
