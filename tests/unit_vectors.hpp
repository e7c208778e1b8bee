#pragma once
// The vectors recorded from the floating-point unit (tests/data/unit_vectors.txt):
// for every operation of the software arithmetic, operands, the unit's result
// and the exceptions it raised. tools/record_unit_vectors.cpp writes them on
// a machine with the unit; tests/test_unit_vectors.cpp reads them back.
//
// One vector a line, numbers in hex; an 80-bit value is written
// SSSS:MMMMMMMMMMMMMMMM (sign and exponent, then the significand), an int32
// as its 8 digits, the flags as the status word's six exception bits:
//
//   add|mul|div  A B  R  FLAGS
//   cos          A    R  FLAGS
//   rint         A    I  FLAGS    rounded to nearest, ties to even
//   fint         I    R  FLAGS
//
// Lines starting with '#' are comments.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "arith/extended80.hpp"

namespace tabrix::testing_support {

struct UnitVector {
  std::string op;
  arith::Extended80 a{}, b{}, result{};
  std::int32_t integer = 0;  // rint's result, fint's operand
  std::uint16_t flags = 0;
};

inline std::string HexValue(arith::Extended80 x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.signExponent, x.significand);
  return text;
}

inline std::string HexInteger(std::int32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIX32, static_cast<std::uint32_t>(v));
  return text;
}

inline bool IsBinary(const std::string& op) { return op == "add" || op == "mul" || op == "div"; }

inline std::string Format(const UnitVector& v) {
  char flags[8];
  std::snprintf(flags, sizeof flags, "%02X", v.flags);
  std::string line = v.op + " ";
  if (v.op == "fint") {
    line += HexInteger(v.integer) + " " + HexValue(v.result);
  } else {
    line += HexValue(v.a);
    if (IsBinary(v.op)) {
      line += ' ';
      line += HexValue(v.b);
    }
    line += ' ';
    if (v.op == "rint") {
      line += HexInteger(v.integer);
    } else {
      line += HexValue(v.result);
    }
  }
  return line + " " + flags;
}

inline std::optional<arith::Extended80> ParseValue(const std::string& text) {
  unsigned signExponent = 0;
  std::uint64_t significand = 0;
  char end = 0;
  if (text.size() != 21 ||
      std::sscanf(text.c_str(), "%4X:%16" SCNx64 "%c", &signExponent, &significand, &end) != 2) {
    return std::nullopt;
  }
  return arith::Extended80{significand, static_cast<std::uint16_t>(signExponent)};
}

inline std::optional<std::int32_t> ParseInteger(const std::string& text) {
  unsigned bits = 0;
  char end = 0;
  if (text.size() != 8 || std::sscanf(text.c_str(), "%8X%c", &bits, &end) != 1) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// The vector on the line, or nothing when the line is not one.
inline std::optional<UnitVector> Parse(const std::string& line) {
  std::istringstream in(line);
  UnitVector v;
  std::string first, second, third, flags, rest;
  if (!(in >> v.op >> first >> second)) return std::nullopt;
  const bool binary = IsBinary(v.op);
  if (binary && !(in >> third)) return std::nullopt;
  if (!(in >> flags) || (in >> rest)) return std::nullopt;
  unsigned flagBits = 0;
  char end = 0;
  if (flags.size() != 2 || std::sscanf(flags.c_str(), "%2X%c", &flagBits, &end) != 1) {
    return std::nullopt;
  }
  v.flags = static_cast<std::uint16_t>(flagBits);
  const std::string& result = binary ? third : second;
  if (v.op == "fint") {
    auto i = ParseInteger(first);
    auto r = ParseValue(second);
    if (!i || !r) return std::nullopt;
    v.integer = *i;
    v.result = *r;
    return v;
  }
  auto a = ParseValue(first);
  if (!a) return std::nullopt;
  v.a = *a;
  if (binary) {
    auto b = ParseValue(second);
    if (!b) return std::nullopt;
    v.b = *b;
  }
  if (v.op == "rint") {
    auto i = ParseInteger(result);
    if (!i) return std::nullopt;
    v.integer = *i;
  } else if (binary || v.op == "cos") {
    auto r = ParseValue(result);
    if (!r) return std::nullopt;
    v.result = *r;
  } else {
    return std::nullopt;
  }
  return v;
}

}  // namespace tabrix::testing_support
