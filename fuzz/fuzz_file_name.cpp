// The file name on its way to the file system: the program's code page 437
// bytes to UTF-8 (Cp437ToUtf8, runtime/cp437), then to the locale's
// encoding (EncodeFileName, host/posix/locale_codeset), against a
// conversion of its own:
//   - Cp437ToUtf8: the UTF-8 of each code's glyph, up to the first NUL or
//     the end of the bytes, as many whole characters as fit with a NUL in
//     the room, then the NUL; its count is the bytes before the NUL; room 0
//     writes nothing;
//   - EncodeFileName, in a UTF-8 locale (this target as built by
//     fuzz_file_name.cpp alone): the name's first bytes, as many as fit
//     with the NUL; in a Latin-1 locale (fuzz_file_name_latin1, the same
//     source with TABRIX_FUZZ_LATIN1): each character, by the bytes its
//     first byte says it takes (one where that is none, or past the end),
//     is its Latin-1 byte when it is well-formed UTF-8 below U+0100, and
//     '?' otherwise; as many whole as fit with the NUL. Room 0 writes
//     nothing. The name given is either the first conversion's UTF-8 (the
//     path a name takes) or the input's own bytes.
//
// The input: a byte of room for Cp437ToUtf8 (0 to 255), a byte of room for
// EncodeFileName (0 to 255), a byte whose bit 0 picks the name given to
// EncodeFileName (0: the UTF-8 made; 1: the bytes themselves), then the
// name's bytes, NULs and all.

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks.hpp"
#include "host/posix/locale_codeset.hpp"
#include "runtime/cp437.hpp"

namespace {

using tabrix::fuzz::Check;
namespace posix = tabrix::host::posix;

std::string ModelCp437ToUtf8(const std::uint8_t* in, std::size_t n, std::size_t room) {
  std::string text;
  for (std::size_t i = 0; i < n && in[i] != 0; ++i) {
    std::string character;
    tabrix::fuzz::AppendUtf8(character, tabrix::runtime::Cp437CodePoint(in[i]));
    if (text.size() + character.size() + 1 > room) break;
    text += character;
  }
  return text;
}

std::string ModelEncodeFileName(const std::string& name, std::size_t room) {
  std::string text;
#ifdef TABRIX_FUZZ_LATIN1
  const auto* b = reinterpret_cast<const std::uint8_t*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t k = tabrix::fuzz::LeadLength(b[i]);
    if (k == 0 || i + k > name.size()) k = 1;
    tabrix::fuzz::Utf8Char c = tabrix::fuzz::WellFormedUtf8(b + i, k);
    char byte = c.length == k && c.codePoint < 0x100 ? static_cast<char>(c.codePoint) : '?';
    if (text.size() + 2 > room) break;
    text += byte;
    i += k;
  }
#else
  text = name.substr(0, room == 0 ? 0 : std::min(name.size(), room - 1));
#endif
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#ifdef TABRIX_FUZZ_LATIN1
  // The locale that the build made beside the target (localedef), so that
  // the run needs none of the system's.
  setenv("LOCPATH", TABRIX_FUZZ_LOCALE_DIR, 1);
  setenv("LC_ALL", "en_US.ISO-8859-1", 1);
  posix::TakeLocaleCodeset();
  Check(!posix::LocaleIsUtf8());
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 3) return 0;
  std::size_t room = bytes[0];
  std::size_t nameRoom = bytes[1];
  bool raw = (bytes[2] & 1) != 0;
  const std::uint8_t* name = bytes + 3;
  std::size_t n = size - 3;

  // Each buffer of its room exactly, so that a byte past it is a report.
  std::vector<char> utf8(room);
  std::size_t count = tabrix::runtime::Cp437ToUtf8(name, n, utf8.data(), room);
  if (room == 0) {
    Check(count == 0);
  } else {
    std::string expected = ModelCp437ToUtf8(name, n, room);
    Check(count == expected.size() && std::string(utf8.data(), count) == expected &&
          utf8[count] == '\0');
  }

  std::string given;
  if (raw) {
    given.assign(reinterpret_cast<const char*>(name),
                 strnlen(reinterpret_cast<const char*>(name), n));
  } else {
    given.assign(utf8.data(), room == 0 ? 0 : count);
  }
  std::vector<char> out(nameRoom);
  posix::EncodeFileName(given.c_str(), out.data(), nameRoom);
  if (nameRoom > 0) {
    std::string expected = ModelEncodeFileName(given, nameRoom);
    Check(std::memchr(out.data(), '\0', nameRoom) == out.data() + expected.size());
    Check(std::string(out.data(), expected.size()) == expected);
  }
  return 0;
}
