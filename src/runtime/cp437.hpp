#pragma once
// Code page 437 and the terminal's encoding.
//
// The system's characters are single bytes of code page 437. Every byte,
// control codes included, has a glyph (1 is a smiling face, 127 a house),
// and the terminal is sent that glyph in its own encoding: UTF-8, made here
// from the one table of code points, or, for a terminal with another
// encoding, the bytes it gave for each character when the console started.
// Typed characters take the opposite way. File names go to the host in
// UTF-8, whatever the terminal's encoding.

#include <cstddef>
#include <cstdint>

#include "host/host.hpp"

namespace tabrix::runtime {

// How shown and typed characters are converted. Zeroed, it is UTF-8, so a
// record that was never set up still converts.
struct TerminalEncoding {
  bool table;                    // false: UTF-8; true: the bytes below
  host::EncodedChar chars[256];  // by code page 437 code; length 0: none
};

// The most bytes one character takes in any terminal encoding.
constexpr std::size_t kMaxCharBytes = 4;

// The Unicode code point of the code's glyph. Code 0, a blank cell, is the
// space.
std::uint32_t Cp437CodePoint(std::uint8_t code);

// The code whose glyph is the code point, or -1 when code page 437 has
// none. Only codes 32 and above are given: the glyphs of the control codes
// belong to keys of their own (Ctrl-A is 1) and are never typed characters.
int Cp437FromCodePoint(std::uint32_t codePoint);

// Asks the terminal how it encodes characters and fills the record.
void StartEncoding(TerminalEncoding& e, host::Terminal& terminal);

// Writes the bytes of the code's glyph in the terminal's encoding to out,
// which has room for kMaxCharBytes, and returns their number, at least 1: a
// glyph the terminal cannot show is '?', so that it still takes one cell.
std::size_t EncodeGlyph(const TerminalEncoding& e, std::uint8_t code, std::uint8_t* out);

// Converts n code page 437 bytes to UTF-8, the encoding in which names
// cross to the host, into out, followed by a NUL, and returns the bytes
// written before the NUL. A character that would not fit with its NUL in
// cap bytes ends the text there; cap 0 writes nothing. A NUL byte among the
// n ends the text as well.
std::size_t Cp437ToUtf8(const std::uint8_t* in, std::size_t n, char* out, std::size_t cap);

// The code of a character the terminal sent as the bytes, for an encoding
// of the table kind: the code, -1 when the bytes are no character, or -2
// when they begin one and more must come.
int MatchTableChar(const TerminalEncoding& e, const std::uint8_t* bytes, std::size_t n);

}  // namespace tabrix::runtime
