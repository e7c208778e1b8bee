#pragma once
// The program: asks for the name of the table file and the number of
// steps, writes the table, tells the user which file it made, and ends.

#include <cstdint>

#include "arith/real6.hpp"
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

}  // namespace tabrix::table
