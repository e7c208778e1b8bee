#pragma once
// The start and the end of the process, and run-time errors.
//
// Every failure ends the process through RaiseRuntimeError with a number;
// the normal end and the interrupt key go through Terminate. Both run the one
// end sequence: close ConsoleIn, then ConsoleOut; give back what start-up
// took over; write the error line when an error was raised; end the process
// with ExitCode modulo 256.
//
// The sequence runs once. Closing ConsoleOut shows what it still holds and
// acts on a break request pending then, which changes the outcome to the
// interrupt key's (255, no error line) and lets the sequence go on; should
// anything else end the process while the sequence runs, it ends at once
// with the code already chosen.

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host.hpp"
#include "runtime/console.hpp"
#include "runtime/fixed_numbers.hpp"
#include "runtime/text_file.hpp"

namespace tabrix::runtime {

// The run-time state: one record for the whole run.
struct RunTime {
  host::Host* host;
  // The interrupt key's report, raised by the host's interrupt source and
  // acted on here only: before the console runs, by the console's start;
  // then as the console's break request.
  host::InterruptFlag interrupt;
  bool ending;            // the end sequence has begun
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
// standard streams.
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
