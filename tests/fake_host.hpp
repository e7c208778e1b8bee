#pragma once
// A host for unit tests: files and the standard handles in memory, every
// call recorded, and a fault placed at whichever call a test chooses. Its
// end of the process throws ProcessEnded, so a test can look at what the run
// left behind.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "host/processor.hpp"

namespace tabrix::testing {

struct ProcessEnded {
  std::uint8_t status;
};

// A terminal for unit tests: its waits for keys meet a script of steps in
// order, every write is recorded as one string, and when the script runs
// out the input has ended, so no test can hang on a key.
class FakeTerminal : public host::Terminal {
 public:
  struct Step {
    enum Kind { bytes, pause, interrupt, resize, resume } kind;
    std::string data;         // bytes: what the reads deliver, as much as each asks for
    host::TerminalSize size;  // resize: the new size
  };
  static Step Bytes(std::string b) { return {Step::bytes, std::move(b), {}}; }
  // A wait with a time limit runs out here; a wait without one outlasts it.
  static Step Pause() { return {Step::pause, {}, {}}; }
  // The interrupt key: reported through the handler, and the wait ends.
  static Step Interrupt() { return {Step::interrupt, {}, {}}; }
  static Step Resize(std::uint16_t columns, std::uint16_t rows) {
    return {Step::resize, {}, {columns, rows}};
  }
  static Step Resume() { return {Step::resume, {}, {}}; }

  host::TerminalKind kind = host::TerminalKind::screen;
  host::TerminalSize size{80, 25};
  std::deque<Step> script;
  std::vector<std::string> writes;
  std::vector<int> timeouts;  // of each wait for keys
  int opens = 0;
  int closes = 0;
  int discards = 0;
  // The host's interrupt source: Interrupt steps raise it. Set by FakeHost
  // when it takes the events over; a terminal of its own otherwise.
  host::InterruptFlag* interrupt = nullptr;
  // What CursorPosition answers: the next of cursorAnswers, then cursor;
  // and how often it was asked.
  std::deque<std::optional<host::ScreenCell>> cursorAnswers;
  std::optional<host::ScreenCell> cursor;
  int cursorAsks = 0;
  unsigned events = 0;
  std::uint32_t clock = 0;
  // For an encoding of the table kind: the bytes of each code point given;
  // the others have none. Empty: UTF-8.
  std::map<std::uint32_t, std::string> table;

  // Everything written, in order.
  std::string Sent() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }

  host::TerminalKind Open() override {
    ++opens;
    return kind;
  }
  void Close() override { ++closes; }
  host::TerminalSize Size() override { return size; }
  std::optional<host::ScreenCell> CursorPosition() override {
    ++cursorAsks;
    if (cursorAnswers.empty()) return cursor;
    std::optional<host::ScreenCell> at = cursorAnswers.front();
    cursorAnswers.pop_front();
    return at;
  }
  unsigned TakeEvents() override {
    unsigned e = events;
    events = 0;
    return e;
  }

  host::KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override {
    timeouts.push_back(timeoutMs);
    host::KeyRead r;
    while (!script.empty() && script.front().kind == Step::pause && timeoutMs < 0) {
      script.pop_front();
    }
    if (script.empty()) {
      r.ended = true;
      return r;
    }
    Step& step = script.front();
    switch (step.kind) {
      case Step::bytes: {
        std::size_t n = std::min(capacity, step.data.size());
        std::memcpy(data, step.data.data(), n);
        step.data.erase(0, n);
        if (step.data.empty()) script.pop_front();
        r.count = n;
        return r;
      }
      case Step::pause:
        clock += static_cast<std::uint32_t>(timeoutMs);
        r.timedOut = true;
        break;
      case Step::interrupt:
        if (interrupt != nullptr) interrupt->Raise();
        break;
      case Step::resize:
        size = step.size;
        events |= host::kTerminalResized;
        break;
      case Step::resume:
        events |= host::kTerminalResumed;
        break;
    }
    script.pop_front();
    return r;
  }

  void Write(const std::uint8_t* data, std::size_t count) override {
    writes.emplace_back(reinterpret_cast<const char*>(data), count);
  }
  void DiscardTypeAhead() override { ++discards; }
  std::uint32_t Milliseconds() override { return clock; }

  host::TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                              host::EncodedChar* out) override {
    if (table.empty()) return host::TextEncoding::utf8;
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = host::EncodedChar{};
      auto it = table.find(codePoints[i]);
      if (it == table.end()) continue;
      out[i].length = static_cast<std::uint8_t>(it->second.size());
      std::memcpy(out[i].bytes, it->second.data(), it->second.size());
    }
    return host::TextEncoding::table;
  }
};

class FakeHost : public host::Host {
 public:
  struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool open = true;
    bool device = false;
    std::vector<std::size_t> writes;  // the size of each write call
  };

  // A fault at one call: the call with this index (counted over Create,
  // Write and Close from 0) returns error, having accepted `accepted`
  // bytes when it is a write.
  struct Fault {
    int call = -1;
    std::uint16_t error = 0;
    std::uint16_t accepted = 0;
  };

  std::string input;  // what the standard input delivers
  std::size_t inputPos = 0;
  std::vector<std::uint8_t> standardOutput;  // through the standard output's handle
  std::vector<std::uint8_t> standardError;   // through the standard error's handle
  std::vector<std::uint8_t> directOutput;    // WriteStandardOutput
  bool standardOutputIsDevice = true;
  std::map<std::string, std::uint16_t> createErrors;  // name -> error
  std::map<std::string, bool> deviceNames;            // names that are devices
  std::vector<Fault> faults;
  std::size_t stackRoom = 1 << 20;
  std::vector<std::string> calls;
  std::vector<File> files;  // index = handle - kFirstHandle
  int takeOvers = 0;
  int giveBacks = 0;
  host::InterruptFlag* interrupt = nullptr;
  host::DivisionFault divisionFault;
  host::Capabilities capabilities{host::kUnitPresent};
  // "NAME=value" strings; Variable finds the first of a name.
  std::vector<std::string> environment;

  // The standard streams are handles 0, 1 and 2; files from 5 on.
  static constexpr host::Handle kStandardInput = static_cast<host::Handle>(0);
  static constexpr host::Handle kStandardOutput = static_cast<host::Handle>(1);
  static constexpr host::Handle kStandardError = static_cast<host::Handle>(2);
  static constexpr std::uintptr_t kFirstHandle = 5;

  static std::uintptr_t Number(host::Handle h) { return static_cast<std::uintptr_t>(h); }

  File* FileFor(host::Handle handle) {
    if (Number(handle) < kFirstHandle) return nullptr;
    std::size_t i = Number(handle) - kFirstHandle;
    return i < files.size() ? &files[i] : nullptr;
  }

  File* FileNamed(const std::string& name) {
    for (auto& f : files)
      if (f.name == name) return &f;
    return nullptr;
  }

  std::uint16_t Create(const char* name, host::Handle& handle) override {
    calls.push_back(std::string("create ") + name);
    if (auto e = FaultHere(nullptr)) return *e;
    if (auto it = createErrors.find(name); it != createErrors.end()) return it->second;
    File f;
    f.name = name;
    f.device = deviceNames.count(name) != 0;
    files.push_back(f);
    handle = static_cast<host::Handle>(kFirstHandle + files.size() - 1);
    return 0;
  }

  host::Capabilities Has() override { return capabilities; }

  host::Handle Standard(host::Stream stream) override {
    switch (stream) {
      case host::Stream::input:
        return kStandardInput;
      case host::Stream::output:
        return kStandardOutput;
      case host::Stream::error:
        break;
    }
    return kStandardError;
  }

  std::uint16_t Write(host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    calls.push_back("write " + std::to_string(Number(handle)) + " " + std::to_string(count));
    written = count;
    std::uint16_t accepted = count;
    std::optional<std::uint16_t> fault = FaultHere(&accepted);
    if (fault) written = accepted < count ? accepted : count;
    std::vector<std::uint8_t>* sink = nullptr;
    if (handle == kStandardOutput) {
      sink = &standardOutput;
    } else if (handle == kStandardError) {
      sink = &standardError;
    } else if (File* f = FileFor(handle)) {
      f->writes.push_back(count);
      sink = &f->bytes;
    }
    if (sink != nullptr) sink->insert(sink->end(), data, data + written);
    return fault ? *fault : 0;
  }

  std::uint16_t Read(host::Handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override {
    std::size_t n = std::min<std::size_t>(count, input.size() - inputPos);
    std::memcpy(data, input.data() + inputPos, n);
    inputPos += n;
    got = static_cast<std::uint16_t>(n);
    return 0;
  }

  std::uint16_t Close(host::Handle handle) override {
    calls.push_back("close " + std::to_string(Number(handle)));
    if (File* f = FileFor(handle)) f->open = false;
    if (auto e = FaultHere(nullptr)) return *e;
    return 0;
  }

  bool IsUnbufferedDevice(host::Handle handle) override {
    if (handle == kStandardOutput) return standardOutputIsDevice;
    File* f = FileFor(handle);
    return f != nullptr && f->device;
  }

  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
    directOutput.insert(directOutput.end(), data, data + count);
  }

  void InstallEventHandlers(host::InterruptFlag& flag, const host::DivisionFault& fault) override {
    interrupt = &flag;
    divisionFault = fault;
    ++takeOvers;
  }
  void RestoreEventHandlers() override { ++giveBacks; }
  const char* Variable(const char* name) override {
    std::string prefix = std::string(name) + "=";
    for (const std::string& e : environment) {
      if (e.compare(0, prefix.size(), prefix) == 0) return e.c_str() + prefix.size();
    }
    return nullptr;
  }
  std::size_t StackRoom() override { return stackRoom; }
  [[noreturn]] void EndProcess(std::uint8_t status) override { throw ProcessEnded{status}; }
  // Null: the console uses the standard handles above.
  host::Terminal* ConsoleTerminal() override {
    // The host's interrupt source reaches its own terminal's waits.
    if (auto* t = dynamic_cast<FakeTerminal*>(terminal); t != nullptr && interrupt != nullptr) {
      t->interrupt = interrupt;
    }
    return terminal;
  }
  host::Terminal* terminal = nullptr;

  std::string DirectText() const { return {directOutput.begin(), directOutput.end()}; }
  std::string StandardText() const { return {standardOutput.begin(), standardOutput.end()}; }
  std::string ErrorText() const { return {standardError.begin(), standardError.end()}; }

 private:
  int callIndex_ = 0;

  std::optional<std::uint16_t> FaultHere(std::uint16_t* accepted) {
    int index = callIndex_++;
    for (const Fault& f : faults) {
      if (f.call == index) {
        if (accepted != nullptr) *accepted = f.accepted;
        return f.error;
      }
    }
    return std::nullopt;
  }
};

}  // namespace tabrix::testing
