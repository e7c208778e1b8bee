#pragma once
// Operands of the 80-bit extended format drawn towards the hard cases of its
// arithmetic: ties, carries into the exponent, overflow by rounding, results
// tiny only before rounding, denormals, far-apart exponents, cancellation,
// both zeros, infinities, NaN pairs and the encodings the unit refuses.
// Shared by the tests of the software arithmetic and the tool that records
// the unit's answers.

#include <bit>
#include <cstdint>
#include <random>

#include "arith/extended80.hpp"

namespace tabrix::testing_support {

using arith::Extended80;

__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

constexpr std::uint64_t kIntegerBit = 0x8000000000000000;
constexpr std::uint64_t kQuietBit = 0x4000000000000000;
constexpr std::uint16_t kBias = arith::kExponentBias;

enum class Op { kAdd, kMul, kDiv };

inline const char* Name(Op op) {
  switch (op) {
    case Op::kAdd:
      return "Add";
    case Op::kMul:
      return "Mul";
    case Op::kDiv:
      return "Div";
  }
  return "?";
}

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Bits() { return rng_(); }
  int Uniform(int lo, int hi) {
    return lo + static_cast<int>(rng_() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Uniform(1, 100) <= percent; }

  // With the integer bit: random; sparse in the top bits (exact products,
  // sums that fall on ties); just above or just below a power of two.
  std::uint64_t Significand() {
    switch (Uniform(0, 5)) {
      case 0:
      case 1:
        return Bits() | kIntegerBit;
      case 2:
        return kIntegerBit | ((Bits() >> 1) & (~std::uint64_t{0} << Uniform(30, 62)));
      case 3:
        return kIntegerBit | (Bits() & Bits() & Bits());
      case 4:
        return kIntegerBit | (Bits() & ((std::uint64_t{1} << Uniform(0, 20)) - 1));
      default:
        return ~std::uint64_t{0} - (Bits() & ((std::uint64_t{1} << Uniform(0, 20)) - 1));
    }
  }

  int Exponent() {
    switch (Uniform(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return 0x3FFF + Uniform(-70, 70);
      case 4:
        return Uniform(1, 140);
      case 5:
        return Chance(50) ? Uniform(1, 2) : 0x7FFE;
      case 6:
        return Uniform(0x7FFE - 140, 0x7FFE);
      default:
        return Uniform(1, 0x7FFE);
    }
  }

  Extended80 Finite(int exponent, std::uint64_t significand, bool negative) {
    return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponent)};
  }

  // Any encoding, the unit's refused ones included.
  Extended80 Operand() {
    const bool negative = Chance(50);
    const int pick = Uniform(0, 99);
    if (pick < 4) return Finite(0, 0, negative);
    if (pick < 7) return Finite(0x7FFF, kIntegerBit, negative);
    if (pick < 12) {
      std::uint64_t payload = Bits() & (Chance(50) ? 0xF : 0x3FFFFFFFFFFFFFFF);
      if (payload == 0 && Chance(50)) payload = 1;
      const std::uint64_t quiet = Chance(50) ? kQuietBit : 0;
      if (payload == 0 && quiet == 0) payload = 1;
      return Finite(0x7FFF, kIntegerBit | quiet | payload, negative);
    }
    if (pick < 20) {
      const std::uint64_t sig = Bits() >> Uniform(1, 63);
      return Finite(0, sig == 0 ? 1 : sig, negative);
    }
    if (pick < 22) return Finite(0, Bits() | kIntegerBit, negative);  // pseudo-denormal
    if (pick < 24) {  // unnormal, pseudo-zero, pseudo-NaN, pseudo-infinity
      // 1 to 64 bits dropped, in two shifts: one shift of 64 is undefined.
      return Finite(Chance(50) ? 0x7FFF : Uniform(1, 0x7FFE), Bits() >> 1 >> (Uniform(1, 64) - 1),
                    negative);
    }
    return Finite(Exponent(), Significand(), negative);
  }

  // A partner for a: independent, or placed where the rounding is hard.
  Extended80 Partner(Extended80 a, Op op) {
    const int ea = arith::ExponentOf(a);
    const int mode = Uniform(0, 9);
    if (ea == 0 || ea == 0x7FFF || (a.significand & kIntegerBit) == 0 || mode < 4) return Operand();
    const bool negative = Chance(50);
    int eb = 0;
    std::uint64_t sig = Significand();
    switch (mode) {
      case 4:  // close exponents: cancellation in sums
        eb = ea + Uniform(-2, 2);
        break;
      case 5:  // the same magnitude or a few units from it
        eb = ea;
        sig = a.significand + static_cast<std::uint64_t>(Uniform(-2, 2));
        if ((sig & kIntegerBit) == 0) sig = a.significand;
        break;
      case 6:  // starting at the rounding place of a: ties and near ties
        eb = ea - Uniform(62, 66);
        if (Chance(50)) sig = kIntegerBit;
        break;
      case 7:  // far apart
        eb = ea - Uniform(67, 20000);
        break;
      case 8:
        if (op == Op::kMul) {
          // A product just below a power of two that rounding may carry up
          // to it, at the smallest normal or at the overflow threshold:
          // tiny before rounding, not after; or overflow by rounding alone.
          sig = static_cast<std::uint64_t>(((Wide{1} << 127) - 1) / a.significand);
          eb = (Chance(70) ? 16383 : 49149) - ea;
          break;
        }
        if (op == Op::kAdd) {
          // b = 2^(top of a + 1) - a - 2^-k units of a's last place: the sum
          // carries into the exponent when rounded (k = 1 is the tie), and
          // overflows from the largest exponent.
          const std::uint64_t gap = static_cast<std::uint64_t>((Wide{1} << 64) - a.significand);
          const int gapBits = 64 - std::countl_zero(gap);
          if (gapBits >= 64) return Operand();
          const int k = Uniform(1, 64 - gapBits);
          const std::uint64_t v = (gap << k) - 1;
          const int vBits = 64 - std::countl_zero(v);
          eb = ea - 64 - k + vBits;
          sig = v << (64 - vBits);
          if (eb < 1) return Operand();
          return Finite(eb, sig, arith::IsNegative(a));
        }
        [[fallthrough]];
      default: {  // results near the ends of the exponent range
        const int target = Chance(60) ? Uniform(-70, 3) : Uniform(0x7FFE - 3, 0x7FFE + 2);
        if (op == Op::kMul)
          eb = target - ea + kBias;
        else if (op == Op::kDiv)
          eb = ea + kBias - target;
        else
          eb = ea + Uniform(-2, 2);
        if (Chance(30)) sig = kIntegerBit;
        break;
      }
    }
    if (eb < 1 || eb > 0x7FFE) return Operand();
    return Finite(eb, sig, negative);
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace tabrix::testing_support
