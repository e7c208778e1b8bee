#pragma once
// What the console's terminal and the rest of the Windows host share: the
// interrupt flag that the control handler and the Ctrl-C key raise, and the
// two calls the control handler makes into the console. Internal to the
// host.

#include <atomic>

#include "host/host.hpp"

namespace tabrix::host::windows {

// Set by TakeOverEvents, cleared by GiveBackEvents; null in between.
extern std::atomic<InterruptFlag*> gInterrupt;

// Ends a wait for keys that is under way, or the next one. Callable from
// any thread.
void WakeKeyWait();

// Gives the console its modes back, from the console's own state only.
// Callable from any thread, and again.
void RestoreConsoleModes();

}  // namespace tabrix::host::windows
