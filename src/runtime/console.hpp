#pragma once
// The console: ConsoleIn reads lines from the keyboard, ConsoleOut writes
// to the screen, through the console driver's four operations.

#include <cstdint>

namespace tabrix::runtime {

struct RunTime;
struct TextFile;

// The console state, from StartConsole to the end of the process.
struct Console {
  bool started;
};

// Binds ConsoleIn and ConsoleOut to the console and opens them.
void StartConsole(RunTime& rt);

// Gives back what StartConsole took over; safe to call more than once.
void StopConsole(RunTime& rt);

std::uint16_t ConsoleDriverOpen(RunTime& rt, TextFile& f);
std::uint16_t ConsoleDriverReadLine(RunTime& rt, TextFile& f);
std::uint16_t ConsoleDriverWrite(RunTime& rt, TextFile& f);
std::uint16_t ConsoleDriverClose(RunTime& rt, TextFile& f);

}  // namespace tabrix::runtime
