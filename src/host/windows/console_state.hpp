#pragma once
// What the console's terminal and the rest of the Windows host share: the
// interrupt flag that the control handler and the Ctrl-C key raise, and the
// two calls the control handler makes into the console. Internal to the
// host.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/host.hpp"

namespace tabrix::host::windows {

// Set by TakeOverEvents, cleared by GiveBackEvents; null in between.
extern std::atomic<InterruptFlag*> gInterrupt;

// Ends a wait for keys that is under way, or the next one. Callable from
// any thread.
void WakeKeyWait();

// What one input record of the console does to a read under way, which
// has room for at least one more key: a key's bytes go into data (or are
// kept for the next read when it is full); Ctrl-C raises the interrupt
// flag; Esc, Ctrl-C and a new buffer size end the read (false).
bool TakeInputRecord(const INPUT_RECORD& record, KeyRead& r, std::uint8_t* data,
                     std::size_t capacity);

// Gives the console its modes back, from the console's own state only.
// Callable from any thread, and again.
void RestoreConsoleModes();

}  // namespace tabrix::host::windows
