// The Windows host's rules of file names (host/windows/file_names) and the
// conversion of a name to UTF-16 (Utf8ToUtf16), built natively, over
// arbitrary names, against a statement of the rules of its own:
//   - ReservedDeviceName: the name, its colons at the end dropped, has a
//     last part (after the last \ or /, or after a leading drive letter's
//     colon) whose base (before its first dot, without the spaces and
//     colons at its end) is CON, PRN, AUX or NUL, or COM or LPT with one
//     digit or one of the superscripts 1 to 3, in any case of the letters;
//     the device is those letters in upper case and the rest as written;
//   - ReachesBeyondFiles: a name in the namespace of devices (two
//     separators and . or ? as the whole first part; one separator, ??,
//     one separator), or a name that is no reserved device name and has a
//     colon other than a leading drive letter's;
//   - Utf8ToUtf16: true exactly when the name is well-formed UTF-8 and
//     its UTF-16 (a pair of surrogates for a character past the first
//     plane) fits with its NUL in the room; then the units are those.
//
// The input: a byte of room for the UTF-16 units (0 to 255), then the name
// (up to its first NUL, if any). Names are made mostly of the characters
// the rules look at, so that most inputs come near a rule's edge.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checks.hpp"
#include "host/windows/file_names.hpp"
#include "host/windows/utf16.hpp"

namespace {

using tabrix::fuzz::Check;
namespace win = tabrix::host::windows;

bool Separator(char c) { return c == '\\' || c == '/'; }
bool AsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string UpperAscii(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

// The device the name is by the rule, or "" for none.
std::string ModelDevice(std::string_view name) {
  while (!name.empty() && name.back() == ':') name.remove_suffix(1);
  std::string_view part = name;
  std::size_t slash = part.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    part.remove_prefix(slash + 1);
  } else if (part.size() >= 2 && AsciiLetter(part[0]) && part[1] == ':') {
    part.remove_prefix(2);
  }
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == ':')) base.remove_suffix(1);
  if (base.size() < 3) return "";
  std::string letters = UpperAscii(base.substr(0, 3));
  std::string_view rest = base.substr(3);
  if (rest.empty()) {
    for (const char* word : {"CON", "PRN", "AUX", "NUL"}) {
      if (letters == word) return letters;
    }
    return "";
  }
  if (letters != "COM" && letters != "LPT") return "";
  bool digit = rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9';
  bool superscript = rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
  if (!digit && !superscript) return "";
  return letters + std::string(rest);
}

bool ModelReachesBeyond(std::string_view name, bool reserved) {
  // The first part of a name after two separators: "." or "?" alone.
  if (name.size() >= 3 && Separator(name[0]) && Separator(name[1]) &&
      (name[2] == '.' || name[2] == '?') && (name.size() == 3 || Separator(name[3]))) {
    return true;
  }
  if (name.size() >= 4 && Separator(name[0]) && name.substr(1, 2) == "??" && Separator(name[3])) {
    return true;
  }
  if (reserved) return false;
  for (std::size_t i = name.find(':'); i != std::string_view::npos; i = name.find(':', i + 1)) {
    if (!(i == 1 && AsciiLetter(name[0]))) return true;
  }
  return false;
}

// The name's UTF-16 units, or false when it is not well-formed UTF-8.
bool ModelUtf16(std::string_view name, std::vector<std::uint16_t>& units) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(name.data());
  for (std::size_t i = 0; i < name.size();) {
    tabrix::fuzz::Utf8Char c = tabrix::fuzz::WellFormedUtf8(b + i, name.size() - i);
    if (c.length == 0) return false;
    i += c.length;
    if (c.codePoint < 0x10000) {
      units.push_back(static_cast<std::uint16_t>(c.codePoint));
    } else {
      std::uint32_t v = c.codePoint - 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + v / 1024));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + v % 1024));
    }
  }
  return true;
}

// The characters a name is made of: byte values below 32 of the input
// stand for those the rules look at, the rest for themselves.
constexpr std::string_view kPieces[] = {"\\",
                                        "/",
                                        ":",
                                        ".",
                                        " ",
                                        "?",
                                        "c:",
                                        "CON",
                                        "prn",
                                        "Aux",
                                        "nUl",
                                        "COM",
                                        "lpt",
                                        "1",
                                        "0",
                                        "9",
                                        "\xC2\xB9",
                                        "\xC2\xB2",
                                        "\xC2\xB3",
                                        "\\\\.\\",
                                        "\\\\?\\",
                                        "\\??\\",
                                        "//./",
                                        "x",
                                        "txt",
                                        "\xC2",
                                        "\xB9",
                                        "\xED\xA0\x80",
                                        "\xF0\x9F\x98\x80",
                                        "\xE0\x80\x80",
                                        "\xF4\x90\x80\x80",
                                        "\xEF\xBF\xBD"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  std::size_t room = bytes[0];
  std::string name;
  for (std::size_t i = 1; i < size && bytes[i] != 0; ++i) {
    if (bytes[i] < std::size(kPieces)) {
      name += kPieces[bytes[i]];
    } else {
      name += static_cast<char>(bytes[i]);
    }
  }

  char device[win::kDeviceNameSize];
  std::memset(device, 0x55, sizeof device);
  std::string expected = ModelDevice(name);
  bool reserved = win::ReservedDeviceName(name.c_str(), device);
  Check(reserved == !expected.empty());
  if (reserved) Check(device == expected);

  Check(win::ReachesBeyondFiles(name.c_str()) == ModelReachesBeyond(name, reserved));

  // The room exactly, so that a unit past it is a report of its own.
  std::vector<wchar_t> out(room);
  std::vector<std::uint16_t> units;
  bool wellFormed = ModelUtf16(name, units);
  bool converted = win::Utf8ToUtf16(name.c_str(), out.data(), room);
  Check(converted == (wellFormed && units.size() + 1 <= room));
  if (converted) {
    for (std::size_t i = 0; i < units.size(); ++i) Check(out[i] == static_cast<wchar_t>(units[i]));
    Check(out[units.size()] == L'\0');
  }
  return 0;
}
