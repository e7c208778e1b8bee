#pragma once
// Keys held for a later read, oldest first: those that came while a
// terminal's answer to a question was awaited, or that a read had no room
// for. One fixed block of the holder's own: nothing is allocated.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabrix::host {

class HeldKeys {
 public:
  static constexpr std::size_t kCapacity = 256;

  std::size_t Count() const { return end_ - begin_; }
  bool Empty() const { return begin_ == end_; }
  // How many more bytes the hold takes.
  std::size_t Room() const { return kCapacity - Count(); }

  // Holds the n bytes after the others, all of them or none: false when
  // they do not fit.
  bool Put(const std::uint8_t* bytes, std::size_t n) {
    if (n > Room()) return false;
    std::memcpy(Front() + Count(), bytes, n);
    end_ += n;
    return true;
  }

  // Moves the oldest, at most capacity, into data; returns how many.
  std::size_t Take(std::uint8_t* data, std::size_t capacity) {
    std::size_t n = Count() < capacity ? Count() : capacity;
    std::memcpy(data, bytes_ + begin_, n);
    begin_ += n;
    if (begin_ == end_) Clear();
    return n;
  }

  void Clear() { begin_ = end_ = 0; }

  // For a holder that reads into the hold itself and cuts out of it in
  // place: the held keys moved to the start of the block, Count() of them,
  // with Room() free bytes after them; Grew(n) says n were read in there,
  // Kept(count) that only the first count are left after a cut.
  std::uint8_t* Front() {
    if (begin_ > 0) {
      std::memmove(bytes_, bytes_ + begin_, Count());
      end_ -= begin_;
      begin_ = 0;
    }
    return bytes_;
  }
  void Grew(std::size_t n) { end_ += n; }
  void Kept(std::size_t count) { end_ = begin_ + count; }

 private:
  std::uint8_t bytes_[kCapacity] = {};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace tabrix::host
