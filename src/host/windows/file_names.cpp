#include "host/windows/file_names.hpp"

#include <cstring>

namespace tabrix::host::windows {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }

// The reserved names of devices, by Windows' rule: a name whose last part
// is one of them is that device, wherever the name points and whatever
// follows the device's name in that part.
//
// - The last part is what follows the last \ or /, or the colon of a
//   leading drive letter (C:NUL); every colon at the end of the name is
//   dropped first (PRN:, COM1::).
// - Its base is what comes before its first dot (nul.txt, aux.inc.bak),
//   with the spaces and colons at its end dropped (NUL :, COM1 .txt). A
//   colon left inside the base (NUL:x, a stream) makes it no device name.
// - Reserved, without regard to case, are the bases CON, PRN, AUX and NUL,
//   and COM and LPT with one digit 0 to 9 or one of the superscripts
//   ¹ ² ³ (COM0, LPT9, COM¹, LPT³).
//
// The device is then opened by its own name in the namespace of devices
// (\\.\COM1), so that no file of that name is made where the system that
// runs the program does not know the device; CON, written to, is the
// console's screen (CONOUT$).
constexpr const char* kReservedBases[] = {"CON", "PRN", "AUX", "NUL"};
constexpr const char* kNumberedBases[] = {"COM", "LPT"};
constexpr const char* kDeviceDigits[] = {"0", "1", "2", "3",        "4",        "5",       "6",
                                         "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool SameLetters(const char* text, const char* word, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (Upper(text[i]) != word[i]) return false;
  }
  return true;
}

// The base of the name's last part, by the rule above: where it begins,
// and its length.
std::size_t LastPartBase(const char* name, std::size_t& start) {
  std::size_t end = std::strlen(name);
  while (end > 0 && name[end - 1] == ':') --end;
  start = end >= 2 && IsLetter(name[0]) && name[1] == ':' ? 2 : 0;
  for (std::size_t i = start; i < end; ++i) {
    if (IsSeparator(name[i])) start = i + 1;
  }
  std::size_t stop = start;
  while (stop < end && name[stop] != '.') ++stop;
  while (stop > start && (name[stop - 1] == ' ' || name[stop - 1] == ':')) --stop;
  return stop - start;
}

// The reserved base that the length bytes of base are, without regard to
// case (its first three letters as the table has them), or null.
const char* ReservedBase(const char* base, std::size_t length) {
  if (length == 3) {
    for (const char* b : kReservedBases) {
      if (SameLetters(base, b, 3)) return b;
    }
    return nullptr;
  }
  for (const char* b : kNumberedBases) {
    if (length <= 3 || !SameLetters(base, b, 3)) continue;
    for (const char* d : kDeviceDigits) {
      if (length == 3 + std::strlen(d) && std::memcmp(base + 3, d, length - 3) == 0) return b;
    }
  }
  return nullptr;
}

}  // namespace

bool ReservedDeviceName(const char* name, char (&device)[kDeviceNameSize]) {
  std::size_t start = 0;
  std::size_t length = LastPartBase(name, start);
  const char* found = ReservedBase(name + start, length);
  if (found == nullptr) return false;
  std::memcpy(device, found, 3);
  std::memcpy(device + 3, name + start + 3, length - 3);
  device[length] = '\0';
  return true;
}

bool ReachesBeyondFiles(const char* name) {
  // Two slashes with . or ? lead into the system's namespace of devices
  // (disks, volumes and partitions by number, whatever the drives are), and
  // so does the prefix of that namespace's own name, one slash, ??, a slash.
  if (IsSeparator(name[0]) && IsSeparator(name[1]) && (name[2] == '.' || name[2] == '?') &&
      (name[3] == '\0' || IsSeparator(name[3]))) {
    return true;
  }
  if (IsSeparator(name[0]) && name[1] == '?' && name[2] == '?' && IsSeparator(name[3])) {
    return true;
  }
  // A reserved device name is that device, its colons and all (PRN:,
  // COM1 :); elsewhere a colon belongs to a leading drive letter, or names
  // a stream of a file.
  char device[kDeviceNameSize];
  if (ReservedDeviceName(name, device)) return false;
  for (std::size_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == ':' && !(i == 1 && IsLetter(name[0]))) return true;
  }
  return false;
}

}  // namespace tabrix::host::windows
