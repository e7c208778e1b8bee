#pragma once
// The locale's character encoding on POSIX systems: the one the terminal
// shows text in and the file system's names are in.
//
// Taken once, by the host as it starts (TakeLocaleCodeset), from LC_CTYPE
// of the environment: UTF-8 when the codeset is UTF-8 or the locale is C or
// POSIX, which on a terminal today almost always means UTF-8; any other
// codeset through one iconv converter, opened then and kept for the run;
// where iconv knows the codeset not, plain ASCII. Until it is taken,
// everything is UTF-8.

#include <cstddef>
#include <cstdint>

namespace tabrix::host::posix {

// Takes the locale from the environment and opens the converter; a second
// call changes nothing.
void TakeLocaleCodeset();

bool LocaleIsUtf8();

// The locale's bytes for the one UTF-8 character of k bytes, into out;
// returns their number, 0 when the codeset has no such character. Without
// a converter only printable ASCII has bytes.
std::size_t EncodeCharacter(const std::uint8_t* utf8, std::size_t k, char (&out)[16]);

// Writes the UTF-8 name in the locale's encoding to out (cap bytes, NUL
// included); a character the encoding lacks becomes '?'.
void EncodeFileName(const char* utf8, char* out, std::size_t cap);

}  // namespace tabrix::host::posix
