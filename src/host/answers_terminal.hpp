#pragma once
// The console's terminal when the command line gives the two answers
// (tabrix --name FILE --steps N): the keys are the answers, each followed
// by Enter, and then the end of the input, so that the console reads them
// as it reads typed lines (the line editor's 126 characters, the number's
// rules) without asking anyone. The terminal of the host is never opened:
// no raw mode, no window, no wait for a key.
//
// What the console shows of the dialogue (the questions and the echo of
// the answers) is dropped. Everything it shows after the last answer's
// line (the empty line and the closing lines, or "^C") goes to the
// standard error, as the dialogue does where there is no terminal, in the
// encoding of the host's own terminal; the standard output keeps what it
// always carries (the table for an empty name, the error line).
//
// Each answer is handed out whole before the next one is begun, and the
// console asks for the next only once the line before it has ended: so
// the line end that follows the last answer's keys on the screen is that
// answer's echo, and what comes after it is no longer the dialogue. An
// answer holds no control character (the command line refuses one), which
// could end its line early or edit it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/host.hpp"
#include "host/stream_terminal.hpp"

namespace tabrix::host {

// A host's own way of showing bytes on its standard error where its Write
// would not show them right (a console window that reads the bytes of a
// write in a code page of its own, where they are UTF-8): true when it
// took them, false to leave them to the host's Write.
using ShowOnStandardError = bool (*)(const std::uint8_t* data, std::size_t count);

class AnswersTerminal final : public Terminal {
 public:
  // The host whose standard error shows the closing lines and whose
  // terminal's encoding the answers are in, the answers in the order the
  // questions come, and the host's own way of showing (none: its Write).
  // The answers' text must outlive the terminal.
  void Bind(Host& host, std::span<const std::string_view> answers,
            ShowOnStandardError show = nullptr);

  TerminalKind Open() override { return TerminalKind::streams; }
  void Close() override {}
  TerminalSize Size() override { return {}; }
  std::optional<ScreenCell> CursorPosition() override { return std::nullopt; }
  unsigned TakeEvents() override { return 0; }
  // The next bytes of the current answer, its Enter (CR) after them, at
  // most capacity bytes and never two answers at once; after the last
  // answer, the end of the input. Never waits.
  KeyRead ReadKeys(std::uint8_t* data, std::size_t capacity, int timeoutMs) override;
  // Drops the dialogue; from the line end after the last answer on, to
  // the standard error.
  void Write(const std::uint8_t* data, std::size_t count) override;
  void DiscardTypeAhead() override {}
  std::uint32_t Milliseconds() override { return 0; }
  // The host's terminal's, as a typed answer would be: on POSIX the
  // locale's, in which the arguments come; UTF-8 on a host without one.
  TextEncoding Encoding(const std::uint32_t* codePoints, std::size_t count,
                        EncodedChar* out) override;

 private:
  // What Write does with the bytes it is given.
  enum class Shown : std::uint8_t {
    none,         // the dialogue, before the last answer is handed out
    afterEcho,    // the rest of the last answer's echo, up to its line end
    closingLines  // everything, to the standard error
  };

  Host* host_ = nullptr;
  StreamTerminal errors_;
  ShowOnStandardError show_ = nullptr;
  std::span<const std::string_view> answers_;
  std::size_t answer_ = 0;  // the answer being handed out
  std::size_t given_ = 0;   // its bytes handed out so far
  Shown shown_ = Shown::none;
};

// A host whose console's terminal is an AnswersTerminal: every other call
// goes to the host it is bound to.
class AnsweringHost final : public Host {
 public:
  void Bind(Host& host, std::span<const std::string_view> answers,
            ShowOnStandardError show = nullptr) {
    host_ = &host;
    terminal_.Bind(host, answers, show);
  }

  Capabilities Has() override { return host_->Has(); }
  Handle Standard(Stream stream) override { return host_->Standard(stream); }
  std::uint16_t Create(const char* name, Handle& handle) override {
    return host_->Create(name, handle);
  }
  std::uint16_t Write(Handle handle, const std::uint8_t* data, std::uint16_t count,
                      std::uint16_t& written) override {
    return host_->Write(handle, data, count, written);
  }
  std::uint16_t Read(Handle handle, std::uint8_t* data, std::uint16_t count,
                     std::uint16_t& got) override {
    return host_->Read(handle, data, count, got);
  }
  std::uint16_t Close(Handle handle) override { return host_->Close(handle); }
  bool IsUnbufferedDevice(Handle handle) override { return host_->IsUnbufferedDevice(handle); }
  void WriteStandardOutput(const std::uint8_t* data, std::size_t count) override {
    host_->WriteStandardOutput(data, count);
  }
  void InstallEventHandlers(InterruptFlag& interrupt, const DivisionFault& fault) override {
    host_->InstallEventHandlers(interrupt, fault);
  }
  void RestoreEventHandlers() override { host_->RestoreEventHandlers(); }
  const char* Variable(const char* name) override { return host_->Variable(name); }
  std::size_t StackRoom() override { return host_->StackRoom(); }
  [[noreturn]] void EndProcess(std::uint8_t status) override;
  Terminal* ConsoleTerminal() override { return &terminal_; }

 private:
  Host* host_ = nullptr;
  AnswersTerminal terminal_;
};

}  // namespace tabrix::host
