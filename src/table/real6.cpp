#include "table/real6.hpp"

namespace tabrix::table {

namespace {

// The difference of the two biases, 16383 - 129.
constexpr int kBiasDifference = 16254;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;

}  // namespace

bool StoreReal6(host::Extended80 x, Real6& r) {
  int e = static_cast<int>(host::ExponentOf(x)) - kBiasDifference;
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
  std::uint64_t fraction = kept & kFractionMask;
  r.bytes[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) {
    r.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  }
  if (host::IsNegative(x)) r.bytes[5] = static_cast<std::uint8_t>(r.bytes[5] | 0x80);
  return true;
}

host::Extended80 LoadReal6(const Real6& r) {
  if (r.bytes[0] == 0) return {};
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = fraction << 8 | r.bytes[i];
  fraction &= kFractionMask;
  host::Extended80 x;
  x.significand = std::uint64_t{1} << 63 | fraction << 24;
  x.signExponent = static_cast<std::uint16_t>(r.bytes[0] + kBiasDifference);
  if ((r.bytes[5] & 0x80) != 0) x.signExponent |= host::kSignBit;
  return x;
}

}  // namespace tabrix::table
