#pragma once
// The program: asks for the name of the table file and the number of
// steps, writes the table, tells the user which file it made, and ends.

#include <cstdint>
#include <string_view>

#include "arith/real6.hpp"
#include "host/answers_terminal.hpp"
#include "host/host.hpp"
#include "runtime/run_time.hpp"

namespace tabrix::table {

// The program data: one instance for the whole run, zero when the main
// flow begins.
struct ProgramData {
  runtime::TextFile tabla;  // the table file's channel
  arith::Real6 escala;      // the current row's scaled cosine
  std::int32_t valor;       // the current row's value, 0 to 255
  std::int16_t paso;        // the current row's index
  std::int16_t pasos;       // the number of steps as read: the number of rows
  std::int16_t mitad;       // the row that carries the marker
  runtime::Str255 nombre;   // the file name exactly as typed
  runtime::Str255 marca;    // the current row's marker text
};

// Runs the program on the host from its start to its end; never returns.
[[noreturn]] void RunMainFlow(host::Host& host);

// The answers to the two questions, as the command line gives them
// (--name, --steps), to be read as if typed: the file name, then the
// number of steps. Neither holds a control character. A host whose Write
// does not show the closing lines right on every standard error gives its
// own way of showing them (host/answers_terminal.hpp).
struct Answers {
  std::string_view nombre;
  std::string_view pasos;
  host::ShowOnStandardError show = nullptr;
};

// The same program, its questions answered by answers (host/answers_terminal.hpp):
// nothing is asked, the host's terminal is never opened, and only what the
// console shows after the second answer (the closing lines, or "^C")
// reaches the standard error. The answers' text must live until the end.
[[noreturn]] void RunMainFlow(host::Host& host, const Answers& answers);

}  // namespace tabrix::table
