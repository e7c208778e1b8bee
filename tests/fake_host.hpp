#pragma once
// A host for unit tests: files and the standard handles in memory, every
// call recorded, and a fault placed at whichever call a test chooses. Its
// end of the process throws ProcessEnded, so a test can look at what the run
// left behind.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.hpp"

namespace tabrix::testing {

struct ProcessEnded {
  std::uint8_t status;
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
  std::vector<std::uint8_t> standardOutput;   // through handle 1
  std::vector<std::uint8_t> directOutput;     // WriteStandardOutput
  bool standardOutputIsDevice = true;
  std::map<std::string, std::uint16_t> createErrors;  // name -> error
  std::map<std::string, bool> deviceNames;            // names that are devices
  std::vector<Fault> faults;
  std::size_t stackRoom = 1 << 20;
  std::vector<std::string> calls;
  std::vector<File> files;  // index = handle - kFirstHandle
  int takeOvers = 0;
  int giveBacks = 0;
  host::EventHandlers handlers;
  std::vector<const char*> environment{nullptr};

  static constexpr host::Handle kFirstHandle = 5;

  File* FileFor(host::Handle handle) {
    if (handle < kFirstHandle) return nullptr;
    std::size_t i = handle - kFirstHandle;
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

  std::uint16_t OpenForReading(const char* name, host::Handle&) override {
    calls.push_back(std::string("open ") + name);
    return 2;
  }

  std::uint16_t Write(host::Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    calls.push_back("write " + std::to_string(handle) + " " + std::to_string(count));
    written = count;
    std::uint16_t accepted = count;
    std::optional<std::uint16_t> fault = FaultHere(&accepted);
    if (fault) written = accepted < count ? accepted : count;
    std::vector<std::uint8_t>* sink = nullptr;
    if (handle == host::kStandardOutput) {
      sink = &standardOutput;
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
    calls.push_back("close " + std::to_string(handle));
    if (File* f = FileFor(handle)) f->open = false;
    if (auto e = FaultHere(nullptr)) return *e;
    return 0;
  }

  bool IsCharacterDevice(host::Handle handle) override {
    if (handle == host::kStandardOutput) return standardOutputIsDevice;
    File* f = FileFor(handle);
    return f != nullptr && f->device;
  }

  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
    directOutput.insert(directOutput.end(), data, data + count);
  }

  void TakeOverEvents(const host::EventHandlers& h) override {
    handlers = h;
    ++takeOvers;
  }
  void GiveBackEvents() override { ++giveBacks; }
  const char* const* Environment() override { return environment.data(); }
  std::size_t StackRoom() override { return stackRoom; }
  [[noreturn]] void EndProcess(std::uint8_t status) override { throw ProcessEnded{status}; }

  std::string DirectText() const { return {directOutput.begin(), directOutput.end()}; }
  std::string StandardText() const { return {standardOutput.begin(), standardOutput.end()}; }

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
