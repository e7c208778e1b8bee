#pragma once
// The write-everything loop that every host puts around its system's single
// write. The system may take fewer bytes than it is handed (a pipe or a
// terminal with little room, a signal that came once a waiting write had
// taken some), so the rest is handed over again until all is taken, the
// system fails, or it takes nothing more. The host supplies the single
// write, which turns its system's answer into a WriteStep, and, where its
// interrupt key can cut a waiting write short, the check of that key.

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"

namespace tabrix::host {

// What one call of a host's single write did.
struct WriteStep {
  // The bytes the system took, from 0 to the count it was handed; fewer is
  // a short count, and the loop goes on with the rest.
  std::size_t taken = 0;
  // An error number of the system's, or kInterruptedCall: the loop stops
  // and returns it. 0 otherwise.
  std::uint16_t error = 0;
  // Nothing taken and nothing wrong: the call is to be made again (it was
  // cut short by a signal before it took anything, or the host waited
  // until the file could take bytes again).
  bool again = false;
};

// A host's single write, and its interrupt check.
struct SingleWrite {
  void* context = nullptr;
  // Hands at most count bytes to the system, once; count is never 0 but
  // for a transfer of nothing.
  WriteStep (*write)(void* context, const std::uint8_t* data, std::size_t count) = nullptr;
  // Whether the interrupt key has come, for a host whose key is a signal
  // that can cut a waiting write short. Null: the loop never stops for
  // the key, and the single write reports it itself if it must.
  bool (*interrupted)(void* context) = nullptr;
};

// Hands the count bytes at data to the system through once.write, the rest
// again after each short count, and stops:
// - when every byte is taken: 0;
// - at a step with an error: that error (an error number, or
//   kInterruptedCall);
// - at a step that took nothing, with no error and no again: 0, with
//   written < count (the system takes no more and says nothing);
// - after a short count or an again, when once.interrupted says that the
//   key came: kInterruptedCall. A signal that comes while a write waits,
//   once the write has taken some bytes, makes it return their count
//   rather than fail, so a short count is where the key must be looked
//   for, or the loop would hand the rest over and wait again.
// A count of 0 is still handed over once, as the close of a file whose
// length is a whole number of blocks hands over its empty last block.
// written is set to the bytes taken, whatever the outcome.
std::uint16_t WriteAll(const SingleWrite& once, const std::uint8_t* data, std::size_t count,
                       std::size_t& written);

}  // namespace tabrix::host
