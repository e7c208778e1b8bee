#pragma once
// Real6: the 6-byte real of escala, 40 significant bits, stored
// little-endian: byte 0 the exponent biased by 129 (0 means zero), bytes 1
// to 5 the 39 fraction bits, least significant first, and the sign in bit 7
// of byte 5.

#include <cstdint>

#include "arith/extended80.hpp"

namespace tabrix::arith {

struct Real6 {
  std::uint8_t bytes[6] = {};

  friend constexpr bool operator==(const Real6&, const Real6&) = default;
};

// The difference of the two biases, 16383 - 129, and the 39 fraction bits.
inline constexpr int kReal6BiasDifference = 16254;
inline constexpr std::uint64_t kReal6FractionMask = (std::uint64_t{1} << 39) - 1;

// Both conversions are defined here, inline: a row makes two stores and two
// loads, and as calls into another unit they cost the row more than their
// own work (the value goes through memory and back for the call).

// Converts x, keeping 40 significant bits rounded half away from zero on
// the magnitude. Values below 2^-128 store as zero; returns false, and
// leaves r unchanged, when |x| is 2^127 or more (infinities and NaNs
// included) or rounds up to it.
inline bool StoreReal6(Extended80 x, Real6& r) {
  int e = static_cast<int>(ExponentOf(x)) - kReal6BiasDifference;
  if (e <= 0) {
    r = Real6{};
    return true;
  }
  if (e >= 256) return false;
  // The integer bit and the 39 bits after it; the first dropped bit rounds
  // the magnitude up, whatever follows it.
  std::uint64_t kept = x.significand >> 24;
  if ((x.significand >> 23 & 1) != 0) ++kept;
  if (kept >> 40 != 0) {
    kept = std::uint64_t{1} << 39;
    if (++e == 256) return false;
  }
  std::uint64_t fraction = kept & kReal6FractionMask;
  r.bytes[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) {
    r.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  }
  if (IsNegative(x)) r.bytes[5] = static_cast<std::uint8_t>(r.bytes[5] | 0x80);
  return true;
}

// Converts r exactly; an exponent byte of 0 loads as +0 whatever the other
// bytes hold.
inline Extended80 LoadReal6(const Real6& r) {
  if (r.bytes[0] == 0) return {};
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = fraction << 8 | r.bytes[i];
  fraction &= kReal6FractionMask;
  Extended80 x;
  x.significand = std::uint64_t{1} << 63 | fraction << 24;
  x.signExponent = static_cast<std::uint16_t>(r.bytes[0] + kReal6BiasDifference);
  if ((r.bytes[5] & 0x80) != 0) x.signExponent |= kSignBit;
  return x;
}

}  // namespace tabrix::arith
