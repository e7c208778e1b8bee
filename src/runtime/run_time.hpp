#pragma once
// The start and the end of the process, and run-time errors.
//
// Every failure ends the process through RaiseRuntimeError with a number;
// the normal end and the interrupt key go through Terminate. Both run the one
// end sequence: close ConsoleIn, then ConsoleOut; give back what start-up
// took over; write the error line when an error was raised; end the process
// with ExitCode modulo 256.

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host.hpp"
#include "runtime/console.hpp"
#include "runtime/text_file.hpp"

namespace tabrix::runtime {

// The place of a run-time error: (module, position). (0, 0) means none.
struct ErrorLocation {
  std::uint16_t module = 0;
  std::uint16_t position = 0;

  friend constexpr bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};
constexpr ErrorLocation kNoLocation{0, 0};

// A place in the main flow: module 0.
constexpr ErrorLocation Site(std::uint16_t position) { return {0, position}; }

// The run-time state: one record for the whole run.
struct RunTime {
  host::Host* host;
  std::int16_t ioStatus;  // 0, or the number of the pending i/o error
  std::int16_t exitCode;
  ErrorLocation errorLocation;
  TextFile consoleIn;
  TextFile consoleOut;
  std::uint16_t stackLimit;  // bytes kept free at the bottom of the stack
  Console console;
};

constexpr std::uint16_t kErrorDivisionByZero = 200;
constexpr std::uint16_t kErrorStackOverflow = 202;
constexpr std::uint16_t kExitInterrupted = 255;

// Clears the run-time state and the program data, takes over the division
// fault and the interrupt key, and binds the console channels to the
// standard handles.
void StartRuntime(RunTime& rt, host::Host& host, std::span<std::byte> programData);

// Returns only while IoStatus is 0; otherwise raises its error at the site.
void CheckIo(RunTime& rt, ErrorLocation site);

// Returns only when the stack still has room for size bytes of local
// storage, with the reserve and the stack limit kept free below them.
void CheckStack(RunTime& rt, ErrorLocation site, std::uint16_t size);

[[noreturn]] void RaiseRuntimeError(RunTime& rt, std::uint16_t number, ErrorLocation where);
[[noreturn]] void Terminate(RunTime& rt, std::uint16_t code);

// "Runtime error NNN at MMMM:PPPP." and CR LF, for the low 8 bits of the
// exit code. Returns the number of bytes, always 33.
constexpr std::size_t kErrorLineLength = 33;
std::size_t FormatErrorLine(std::uint8_t number, ErrorLocation where,
                            std::uint8_t (&line)[kErrorLineLength]);

}  // namespace tabrix::runtime
