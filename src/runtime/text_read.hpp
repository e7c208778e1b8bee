#pragma once
// The read side of a text channel: the file name with ReadText, the number
// of steps with ReadInteger, and ReadLineEnd behind each of them.
//
// The reads take bytes straight from the channel's buffer and refill it
// through its transferOp whenever it is used up (on ConsoleIn, the line
// editor). They fail only by storing a number in IoStatus. The byte 26 ends
// the input for every read and is never consumed.

#include <cstddef>
#include <cstdint>

#include "runtime/str255.hpp"
#include "runtime/text_file.hpp"

namespace tabrix::runtime {

constexpr std::uint16_t kErrorInvalidNumber = 106;
constexpr std::uint8_t kEndOfInput = 26;
constexpr std::size_t kWordSize = 32;

// Copies the line into s, up to its CR, at most max (and 255) characters.
void ReadText(RunTime& rt, TextFile& f, Str255& s, std::uint16_t max);

// Skips blanks and line ends, then reads a word of at most 32 bytes and
// converts it; a word that is not a number stores 106 and gives 0.
std::int32_t ReadInteger(RunTime& rt, TextFile& f);

// Consumes the rest of the line, its CR LF included.
void ReadLineEnd(RunTime& rt, TextFile& f);

// A decimal number in the 32-bit range, or $ and hexadecimal digits into a
// 32-bit pattern, each with an optional sign. Returns false for anything
// else.
bool ParseInteger(const std::uint8_t* word, std::size_t length, std::int32_t& value);

}  // namespace tabrix::runtime
