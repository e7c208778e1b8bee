#include "runtime/run_time.hpp"

#include <cstring>

#include "host/characters.hpp"

namespace tabrix::runtime {

namespace {

void OnDivisionFault(void* context, std::uintptr_t offset) {
  ErrorLocation where = CodeSite(offset);
  if (where == kNoLocation) where.position = 1;
  RaiseRuntimeError(*static_cast<RunTime*>(context), kErrorDivisionByZero, where);
}

// The end of a process whose end sequence is already under way.
[[noreturn]] void EndAtOnce(RunTime& rt) {
  rt.host->EndProcess(static_cast<std::uint8_t>(rt.exitCode));
  __builtin_unreachable();  // the host's end does not return
}

[[noreturn]] void EndSequence(RunTime& rt) {
  rt.ending = true;
  // A failure while the console channels close only sets IoStatus, which
  // nothing reads any more. Closing ConsoleOut shows what it still holds
  // and acts on a pending break request, which sets the interrupt key's
  // outcome before the sequence goes on.
  CloseText(rt, rt.consoleIn);
  CloseText(rt, rt.consoleOut);
  StopConsole(rt);
  rt.host->RestoreEventHandlers();
  if (rt.errorLocation != kNoLocation) {
    std::uint8_t line[kErrorLineLength];
    std::size_t n = FormatErrorLine(static_cast<std::uint8_t>(rt.exitCode), rt.errorLocation, line);
    // A character at a time, each failure ignored: an output that fails
    // part of the way keeps what went out before, as a channel's blocks do.
    for (std::size_t i = 0; i < n; ++i) rt.host->WriteStandardOutput(line + i, 1);
  }
  rt.host->EndProcess(static_cast<std::uint8_t>(rt.exitCode));
  __builtin_unreachable();  // the host's end does not return
}

void PutDecimal3(std::uint8_t value, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>('0' + value / 100);
  out[1] = static_cast<std::uint8_t>('0' + value / 10 % 10);
  out[2] = static_cast<std::uint8_t>('0' + value % 10);
}

void PutHex4(std::uint16_t value, std::uint8_t* out) {
  for (int i = 3; i >= 0; --i) {
    out[i] = host::HexDigit(value & 15u);
    value = static_cast<std::uint16_t>(value >> 4);
  }
}

}  // namespace

void StartRuntime(RunTime& rt, host::Host& host, std::span<std::byte> programData) {
  std::memset(programData.data(), 0, programData.size());
  rt = RunTime{};
  rt.host = &host;
  // Bound provisionally to the standard handles; the console start-up
  // rebinds both before anything is read or written.
  AssignText(rt.consoleIn, Str255{});
  ResetText(rt, rt.consoleIn);
  AssignText(rt.consoleOut, Str255{});
  RewriteText(rt, rt.consoleOut);
  // Only now, with both channels bound: from here on a fault ends the
  // process through the end sequence, which closes them.
  host.InstallEventHandlers(rt.interrupt, {&rt, OnDivisionFault});
}

void CheckIo(RunTime& rt, ErrorLocation site) {
  if (rt.ioStatus != 0) RaiseRuntimeError(rt, static_cast<std::uint16_t>(rt.ioStatus), site);
}

void CheckStack(RunTime& rt, ErrorLocation site, std::uint16_t size) {
  std::size_t room = rt.host->StackRoom();
  std::size_t needed = std::size_t{size} + kStackReserve;
  if (room <= needed || room < needed + rt.stackLimit) {
    RaiseRuntimeError(rt, kErrorStackOverflow, site);
  }
}

void RaiseRuntimeError(RunTime& rt, std::uint16_t number, ErrorLocation where) {
  if (rt.ending) EndAtOnce(rt);
  rt.exitCode = static_cast<std::int16_t>(number);
  rt.errorLocation = where;
  EndSequence(rt);
}

void Terminate(RunTime& rt, std::uint16_t code) {
  if (rt.ending) EndAtOnce(rt);
  rt.exitCode = static_cast<std::int16_t>(code);
  rt.errorLocation = kNoLocation;
  EndSequence(rt);
}

std::size_t FormatErrorLine(std::uint8_t number, ErrorLocation where,
                            std::uint8_t (&line)[kErrorLineLength]) {
  std::memcpy(line, "Runtime error ", 14);
  PutDecimal3(number, line + 14);
  std::memcpy(line + 17, " at ", 4);
  PutHex4(where.module, line + 21);
  line[25] = ':';
  PutHex4(where.position, line + 26);
  line[30] = '.';
  line[31] = host::kCarriageReturn;
  line[32] = host::kLineFeed;
  return kErrorLineLength;
}

}  // namespace tabrix::runtime
