/*
 * Settles one character encoding for the process and converts UTF-8 text into it.
 * TakeLocaleCodeset fills the shared codeset record, and the encoding functions choose by it
 * between a plain copy, iconv and bare ASCII. EncodeFileName sends a name through EncodeCharacter
 * one character at a time, except under UTF-8, where it copies the bytes itself. The one converter
 * and its shift state are shared by all calls, with no lock here.
 */
#include "host/posix/locale_codeset.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>

#include "host/characters.hpp"

namespace tabrix::host::posix {

namespace {

// iconv_open's failure value, and the converter before one is opened.
// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

struct Codeset {
  bool taken = false;
  bool utf8 = true;
  iconv_t converter = kNoConverter;  // from UTF-8, when not utf8
};

Codeset codeset;

// Skipping the separators before each comparison makes "utf8" equal "UTF-8"; the case folding is
// ASCII arithmetic, so the locale has no say in it.
bool SameCodesetName(const char* a, const char* b) {
  // Codeset names are compared without case and without '-' or '_'.
  for (;;) {
    while (*a == '-' || *a == '_') ++a;
    while (*b == '-' || *b == '_') ++b;
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
    ++a;
    ++b;
  }
}

}  // namespace

void TakeLocaleCodeset() {
  if (codeset.taken) return;
  codeset.taken = true;
  const char* locale = std::setlocale(LC_CTYPE, "");
  // A refused environment locale leaves the current one in force, so that one is asked for
  // instead.
  if (locale == nullptr) locale = std::setlocale(LC_CTYPE, nullptr);
  const char* name = nl_langinfo(CODESET);
  bool plain =
      locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
  codeset.utf8 = plain || name == nullptr || name[0] == '\0' || SameCodesetName(name, "UTF-8");
  // If iconv_open fails, utf8 stays false beside kNoConverter, the pair that selects the ASCII
  // branch in EncodeCharacter.
  if (!codeset.utf8) codeset.converter = iconv_open(name, "UTF-8");
}

bool LocaleIsUtf8() { return codeset.utf8; }

std::size_t EncodeCharacter(const std::uint8_t* utf8, std::size_t k, char (&out)[16]) {
  if (codeset.utf8) {
    if (k > sizeof out) return 0;
    std::memcpy(out, utf8, k);
    return k;
  }
  if (codeset.converter == kNoConverter) {
    if (k != 1 || utf8[0] < 0x20 || utf8[0] >= 0x7F) return 0;
    out[0] = static_cast<char>(utf8[0]);
    return 1;
  }
  char in[kMaxUtf8Bytes];
  if (k > sizeof in) return 0;
  std::memcpy(in, utf8, k);
  char* inPtr = in;
  std::size_t inLeft = k;
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  // A fresh shift state for each character.
  iconv(codeset.converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(codeset.converter, &inPtr, &inLeft, &outPtr, &outLeft) ==
      static_cast<std::size_t>(-1)) {
    return 0;
  }
  // iconv lowers outLeft by what it wrote: 14 left of 16 means 2 bytes.
  return sizeof out - outLeft;
}

void EncodeFileName(const char* utf8, char* out, std::size_t cap) {
  if (cap == 0) return;
  std::size_t length = std::strlen(utf8);
  if (codeset.utf8) {
    std::size_t n = std::min(length, cap - 1);
    std::memcpy(out, utf8, n);
    out[n] = '\0';
    return;
  }
  std::size_t used = 0;
  const auto* in = reinterpret_cast<const std::uint8_t*>(utf8);
  for (std::size_t i = 0; i < length;) {
    std::size_t k = Utf8Length(in[i]);
    // A malformed or cut-off sequence advances by one byte, so the loop always moves on.
    if (k == 0 || i + k > length) k = 1;
    char bytes[16];
    std::size_t made = EncodeCharacter(in + i, k, bytes);
    if (made == 0) {
      bytes[0] = '?';
      made = 1;
    }
    // The 1 keeps room for the NUL; a converted character that does not fit whole is dropped with
    // the rest.
    if (used + made + 1 > cap) break;
    std::memcpy(out + used, bytes, made);
    used += made;
    i += k;
  }
  out[used] = '\0';
}

}  // namespace tabrix::host::posix
