#pragma once
// What the web host asks of the page: the functions of web_host.js, which
// Emscripten links in, and the page's clock. The terminal (web_terminal)
// reaches the page through these alone, so it builds anywhere a page can
// be played by other code (the fuzz target of the key queue plays one).

#include <cstdint>

extern "C" {
// Waits for keys: returns the count read, 0 when the time ran out,
// kReadInterrupted when the interrupt key ended the wait, kReadResized when
// the terminal's new size did. A negative time waits without limit.
int tabrix_web_read_keys(std::uint8_t* data, int capacity, int timeoutMs);
// Lets the page run; returns 1 when the interrupt key came meanwhile.
int tabrix_web_pause();
void tabrix_web_write(const std::uint8_t* data, int count);
// What the program wrote to its standard output (a table with an empty
// name), kept for the page besides being shown.
void tabrix_web_output(const std::uint8_t* data, int count);
void tabrix_web_discard_keys();
int tabrix_web_columns();
int tabrix_web_rows();
// 1 when the page's terminal changed its size since the last call.
int tabrix_web_take_resize();
void tabrix_web_take_interrupt_key(int taken);
// The program created its table under the name; kind is a TableKind.
void tabrix_web_created(const char* name, int kind);
// The program closed the table it created.
void tabrix_web_closed();
// What the host can do, told once as the program takes its events over.
void tabrix_web_capabilities(int unit);
// The program read the variable (value null: there is none); told as the
// program ends.
void tabrix_web_variable(const char* name, const char* value);
// Hands the status and the file to the page; the program never resumes.
void tabrix_web_end(int status);
}

namespace tabrix::host::web {

// What ended a wait of tabrix_web_read_keys without keys. web_host.js has
// them by the same names: the build hands these two lines to it
// (CMakeLists.txt), so they stay one line each, "constexpr int NAME = N;".
constexpr int kReadInterrupted = -1;
constexpr int kReadResized = -2;

// The page's clock in milliseconds; it may wrap.
std::uint32_t PageMilliseconds();

}  // namespace tabrix::host::web
