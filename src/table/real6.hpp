#pragma once
// Real6: the 6-byte real of escala, 40 significant bits, stored
// little-endian: byte 0 the exponent biased by 129 (0 means zero), bytes 1
// to 5 the 39 fraction bits, least significant first, and the sign in bit 7
// of byte 5.

#include <cstdint>

#include "host/extended80.hpp"

namespace tabrix::table {

struct Real6 {
  std::uint8_t bytes[6] = {};

  friend constexpr bool operator==(const Real6&, const Real6&) = default;
};

// Converts x, keeping 40 significant bits rounded half away from zero on
// the magnitude. Values below 2^-128 store as zero; returns false, and
// leaves r unchanged, when |x| is 2^127 or more (infinities and NaNs
// included) or rounds up to it.
bool StoreReal6(host::Extended80 x, Real6& r);

// Converts r exactly; an exponent byte of 0 loads as +0 whatever the other
// bytes hold.
host::Extended80 LoadReal6(const Real6& r);

}  // namespace tabrix::table
