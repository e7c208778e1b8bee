// The hold of keys for a later read: oldest first, all or nothing when it
// is full, and room made in place for a reader that fills it itself.

#include "host/held_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tabrix::host {
namespace {

std::string TakeAll(HeldKeys& held, std::size_t chunk) {
  std::string out;
  std::uint8_t data[HeldKeys::kCapacity];
  while (std::size_t n = held.Take(data, chunk)) out.append(reinterpret_cast<char*>(data), n);
  return out;
}

bool Put(HeldKeys& held, const std::string& bytes) {
  return held.Put(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(HeldKeys, OldestFirstInPiecesOfAnySize) {
  for (std::size_t chunk : {1U, 2U, 3U, 256U}) {
    HeldKeys held;
    ASSERT_TRUE(Put(held, "abc"));
    ASSERT_TRUE(Put(held, "de"));
    EXPECT_EQ(TakeAll(held, chunk), "abcde") << chunk;
    EXPECT_TRUE(held.Empty());
  }
}

// A put that does not fit whole is refused and changes nothing, also once
// keys were taken from the front and the room is behind them.
TEST(HeldKeys, FullIsAllOrNothing) {
  HeldKeys held;
  ASSERT_TRUE(Put(held, std::string(HeldKeys::kCapacity - 1, 'x')));
  EXPECT_FALSE(Put(held, "yz"));
  EXPECT_EQ(held.Count(), HeldKeys::kCapacity - 1);
  std::uint8_t two[2];
  ASSERT_EQ(held.Take(two, 2), 2U);
  EXPECT_TRUE(Put(held, "yz"));
  EXPECT_EQ(held.Room(), 1U);
  EXPECT_EQ(TakeAll(held, 100), std::string(HeldKeys::kCapacity - 3, 'x') + "yz");
}

// A reader that reads into the hold and cuts an answer out in place.
TEST(HeldKeys, FilledAndCutInPlace) {
  HeldKeys held;
  ASSERT_TRUE(Put(held, "abcd"));
  std::uint8_t one;
  ASSERT_EQ(held.Take(&one, 1), 1U);
  std::uint8_t* front = held.Front();
  ASSERT_EQ(held.Count(), 3U);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(front), 3), "bcd");
  EXPECT_EQ(held.Room(), HeldKeys::kCapacity - 3);
  front[3] = 'e';
  held.Grew(1);
  held.Kept(2);  // "bc" left, "de" cut out
  EXPECT_EQ(TakeAll(held, 1), "bc");
}

}  // namespace
}  // namespace tabrix::host
