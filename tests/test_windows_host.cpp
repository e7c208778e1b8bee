// The Windows host's own rules, under wine or on Windows: the table of
// error numbers, the keys, the text conversions, the files and pipes, the
// streams the console falls back to, the environment, the stack and the
// division fault.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

#include "host/windows/console.hpp"
#include "host/windows/utf16.hpp"
#include "host/windows/windows_host.hpp"

namespace tabrix::host::windows {
namespace {

// A read that ended for the host's wake or the Ctrl-C key: no keys, and
// neither the time nor the input ran out.
bool Woken(const KeyRead& r) { return r.count == 0 && !r.timedOut && !r.ended; }

// ---- Error numbers ---------------------------------------------------------

TEST(WindowsErrorNumbers, TableOfCodes) {
  struct Case {
    DWORD code;
    std::uint16_t number;
  };
  const Case cases[] = {
      {ERROR_INVALID_FUNCTION, 1},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_NOT_ENOUGH_MEMORY, 8},
      {ERROR_INVALID_DRIVE, 15},
      {ERROR_NO_MORE_FILES, 18},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_BAD_UNIT, 151},
      {ERROR_NOT_READY, 152},
      {ERROR_CRC, 154},
      {ERROR_SECTOR_NOT_FOUND, 158},
      {ERROR_WRITE_FAULT, 160},
      {ERROR_READ_FAULT, 161},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_INVALID_NAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_ALREADY_EXISTS, 5},
      {ERROR_BROKEN_PIPE, 160},
      {ERROR_NO_DATA, 160},
      {ERROR_PIPE_NOT_CONNECTED, 160},
      {ERROR_SUCCESS, 162},
      {ERROR_CALL_NOT_IMPLEMENTED, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(Win32ErrorNumber(c.code), c.number) << "code " << c.code;
}

// ---- Keys --------------------------------------------------------------------

KEY_EVENT_RECORD Key(WORD vk, wchar_t ch, DWORD control = 0, BOOL down = TRUE) {
  KEY_EVENT_RECORD k{};
  k.bKeyDown = down;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = control;
  return k;
}

std::string Bytes(const KEY_EVENT_RECORD& k) {
  std::uint8_t out[4];
  std::size_t n = KeyBytes(k, out);
  return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(WindowsKeys, MapToWhatTheLineEditorTakes) {
  struct Case {
    const char* label;
    KEY_EVENT_RECORD key;
    std::string bytes;
  };
  const Case cases[] = {
      {"letter", Key('A', L'a'), "a"},
      {"shifted letter", Key('A', L'A', SHIFT_PRESSED), "A"},
      {"a acute", Key(0, L'\u00e1'), "\xC3\xA1"},
      {"inverted question mark", Key(0, L'\u00bf'), "\xC2\xBF"},
      {"backspace", Key(VK_BACK, L'\b'), "\x08"},
      {"ctrl backspace", Key(VK_BACK, 0x7F, LEFT_CTRL_PRESSED), "\x08"},
      {"enter", Key(VK_RETURN, L'\r'), "\r"},
      {"esc has no character", Key(VK_ESCAPE, 0), "\x1B"},
      {"ctrl a", Key('A', 1, LEFT_CTRL_PRESSED), "\x01"},
      {"ctrl z", Key('Z', 26, RIGHT_CTRL_PRESSED), "\x1A"},
      {"ctrl c", Key('C', 3, LEFT_CTRL_PRESSED), "\x03"},
      {"ctrl letter without its character", Key('D', 0, LEFT_CTRL_PRESSED), "\x04"},
      {"tab", Key(VK_TAB, L'\t'), "\t"},
      {"cursor up", Key(VK_UP, 0), ""},
      {"delete", Key(VK_DELETE, 0), ""},
      {"function key", Key(VK_F1, 0), ""},
      {"alt with a letter", Key('X', L'x', LEFT_ALT_PRESSED), ""},
      {"altgr types a character", Key('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), "@"},
      {"key up", Key('A', L'a', 0, FALSE), ""},
      {"alt let go after the keypad", Key(VK_MENU, L'\u00e1', 0, FALSE), "\xC3\xA1"},
      {"alt let go alone", Key(VK_MENU, 0, 0, FALSE), ""},
      {"half of a surrogate pair", Key(0, static_cast<wchar_t>(0xD83D)), ""},
      {"a character beyond code page 437", Key(0, L'\u20ac'), "\xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(c.key), c.bytes) << c.label;
}

// What a run of console input records makes of one read: the Ctrl-C key
// and Esc, which a Unix terminal under wine cannot send as Windows does.
class WindowsConsoleRecords : public ::testing::Test {
 protected:
  void SetUp() override { host_.InstallEventHandlers(flag_, DivisionFault{}); }
  void TearDown() override {
    host_.RestoreEventHandlers();
    terminal_.DiscardTypeAhead();
    terminal_.TakeEvents();
  }

  static INPUT_RECORD Record(const KEY_EVENT_RECORD& key) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent = key;
    return r;
  }
  // Feeds the records as one read of capacity bytes; returns the bytes and
  // how many records were taken before the read ended.
  std::string Feed(std::initializer_list<INPUT_RECORD> records, std::size_t capacity = 16) {
    read_ = KeyRead{};
    taken_ = 0;
    for (const INPUT_RECORD& r : records) {
      ++taken_;
      if (!TakeInputRecord(r, read_, data_, capacity)) break;
    }
    return std::string(reinterpret_cast<const char*>(data_), read_.count);
  }

  InterruptFlag flag_;
  WindowsHost host_;
  WindowsTerminal terminal_{host_};
  KeyRead read_;
  std::size_t taken_ = 0;
  std::uint8_t data_[512] = {};
};

TEST_F(WindowsConsoleRecords, KeysAndWhatIsNoKey) {
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  EXPECT_EQ(Feed({Record(Key('T', L'T')), Record(Key('T', L'T', 0, FALSE)), focus,
                  Record(Key(VK_UP, 0)), Record(Key(0, L'\u00e1')), Record(Key(VK_RETURN, L'\r'))}),
            "T\xC3\xA1\r");
  EXPECT_EQ(taken_, 6u);
  EXPECT_FALSE(flag_.Raised());
}

TEST_F(WindowsConsoleRecords, CtrlCKeyRaisesTheFlagAndEndsTheRead) {
  EXPECT_EQ(Feed({Record(Key('C', 3, LEFT_CTRL_PRESSED)), Record(Key('A', L'a'))}), "");
  EXPECT_TRUE(Woken(read_));
  EXPECT_EQ(taken_, 1u);
  EXPECT_TRUE(flag_.Take());
  // Keys typed before it are still handed over, the flag raised at once.
  EXPECT_EQ(Feed({Record(Key('A', L'a')), Record(Key('C', 3, LEFT_CTRL_PRESSED))}), "a");
  EXPECT_FALSE(Woken(read_));
  EXPECT_TRUE(flag_.Take());
}

TEST_F(WindowsConsoleRecords, EscEndsTheReadAndTheWaitAfterIt) {
  EXPECT_EQ(Feed({Record(Key('A', L'a')), Record(Key(VK_ESCAPE, 0)), Record(Key('B', L'b'))}),
            "a\x1B");
  EXPECT_EQ(taken_, 2u);
  std::uint8_t keys[8];
  KeyRead wait = terminal_.ReadKeys(keys, sizeof keys, 40);
  EXPECT_TRUE(wait.timedOut);  // nothing follows an ESC from the console
  EXPECT_EQ(wait.count, 0u);
}

TEST_F(WindowsConsoleRecords, NewBufferSizeEndsTheRead) {
  INPUT_RECORD size{};
  size.EventType = WINDOW_BUFFER_SIZE_EVENT;
  EXPECT_EQ(Feed({Record(Key('A', L'a')), size, Record(Key('B', L'b'))}), "a");
  EXPECT_FALSE(Woken(read_));
  EXPECT_EQ(terminal_.TakeEvents(), kTerminalResized);
  EXPECT_EQ(terminal_.TakeEvents(), 0u);
}

// A key held down comes as one event with its repeat count: what the read
// cannot take is kept for the next one.
TEST_F(WindowsConsoleRecords, RepeatedKeyBeyondTheReadIsKept) {
  KEY_EVENT_RECORD held = Key('X', L'x');
  held.wRepeatCount = 20;
  EXPECT_EQ(Feed({Record(held)}, 8), std::string(8, 'x'));
  std::uint8_t keys[32];
  KeyRead next = terminal_.ReadKeys(keys, sizeof keys, -1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(keys), next.count), std::string(12, 'x'));
}

// ---- Text conversions ----------------------------------------------------------

TEST(WindowsText, NamesConvertToUtf16OrAreRefused) {
  struct Case {
    const char* utf8;
    std::wstring wide;  // empty: refused
  };
  const Case cases[] = {
      {"TABLA.INC", L"TABLA.INC"},
      {"\xC3\xA1rbol.inc", L"\u00e1rbol.inc"},
      {"\xE2\x82\xAC", L"\u20ac"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"\xFF", L""},              // never a byte of UTF-8
      {"\xC3", L""},              // cut short
      {"\xC0\xAF", L""},          // overlong
      {"\xED\xA0\x80", L""},      // a surrogate
      {"\xF4\x90\x80\x80", L""},  // beyond U+10FFFF
      {"a\x80", L""},             // a stray continuation byte
  };
  for (const Case& c : cases) {
    wchar_t out[16];
    bool ok = Utf8ToUtf16(c.utf8, out, 16);
    EXPECT_EQ(ok, !c.wide.empty()) << c.utf8;
    if (ok && !c.wide.empty()) {
      EXPECT_EQ(std::wstring(out), c.wide);
    }
  }
  wchar_t small[4];
  EXPECT_TRUE(Utf8ToUtf16("abc", small, 4));
  EXPECT_FALSE(Utf8ToUtf16("abcd", small, 4));  // no room for the NUL
}

TEST(WindowsText, StreamDecodesCharactersSplitBetweenWrites) {
  const std::string text = "a\xC2\xBF\xE2\x86\x90\xF0\x9F\x98\x80z";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8Stream stream;
    std::wstring got;
    for (auto [from, to] : {std::pair{std::size_t{0}, cut}, std::pair{cut, text.size()}}) {
      wchar_t out[16];
      std::size_t produced = 0;
      std::size_t used = stream.Decode(reinterpret_cast<const std::uint8_t*>(text.data()) + from,
                                       to - from, out, 16, produced);
      EXPECT_EQ(used, to - from);
      got.append(out, produced);
    }
    EXPECT_EQ(got, std::wstring(L"a\u00bf\u2190\xD83D\xDE00z")) << "cut at " << cut;
  }
}

TEST(WindowsText, StreamReplacesBytesThatDoNotDecode) {
  Utf8Stream stream;
  const std::uint8_t bad[] = {'a', 0xFF, 0xC3, 'b', 0xE0, 0x80, 0x80};
  wchar_t out[16];
  std::size_t produced = 0;
  EXPECT_EQ(stream.Decode(bad, sizeof bad, out, 16, produced), sizeof bad);
  EXPECT_EQ(std::wstring(out, produced), std::wstring(L"a\uFFFD\uFFFDb\uFFFD"));
}

// The text and its NUL in exactly capacity bytes, or false; either way
// nothing is written past capacity, not even a NUL into no room at all.
TEST(WindowsText, Utf16ToUtf8) {
  struct Case {
    const wchar_t* text;
    std::size_t capacity;
    const char* utf8;  // null: does not fit
  };
  const Case cases[] = {
      {L"Y\u00e1\xD83D\xDE00", 16, "Y\xC3\xA1\xF0\x9F\x98\x80"},
      {L"\xD800x", 16, "\xEF\xBF\xBDx"},  // a lone surrogate
      {L"abcdef", 8, "abcdef"},
      {L"abcdef", 7, "abcdef"},
      {L"abcdef", 6, nullptr},
      {L"\xD83D\xDE00", 5, "\xF0\x9F\x98\x80"},
      {L"\xD83D\xDE00", 4, nullptr},
      {L"", 1, ""},
      {L"", 0, nullptr},
  };
  for (const Case& c : cases) {
    char out[24];
    std::memset(out, '#', sizeof out);
    bool ok = Utf16ToUtf8(c.text, std::wcslen(c.text), out, c.capacity);
    EXPECT_EQ(ok, c.utf8 != nullptr) << "capacity " << c.capacity;
    if (ok && c.utf8 != nullptr) {
      EXPECT_STREQ(out, c.utf8);
    }
    EXPECT_EQ(std::string(out + c.capacity, sizeof out - c.capacity),
              std::string(sizeof out - c.capacity, '#'))
        << "written past capacity " << c.capacity;
  }
}

// ---- Files -------------------------------------------------------------------

// A fresh directory under the temporary directory, removed at the end.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, base), 0u);
    dir_ = std::wstring(base) + L"tabrix-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount());
    ASSERT_NE(CreateDirectoryW(dir_.c_str(), nullptr), 0);
  }
  void TearDown() override {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring path = dir_ + L"\\" + found.cFileName;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      } while (FindNextFileW(h, &found) != 0);
      FindClose(h);
    }
    RemoveDirectoryW(dir_.c_str());
  }

  // The name in the directory, UTF-8 as at the seam.
  std::string Name(const char* leaf) const {
    char utf8[MAX_PATH * 3];
    EXPECT_TRUE(Utf16ToUtf8(dir_.c_str(), dir_.size(), utf8, sizeof utf8));
    return std::string(utf8) + "\\" + leaf;
  }
  std::wstring Wide(const wchar_t* leaf) const { return dir_ + L"\\" + leaf; }

  // The names of what the directory holds, each followed by a blank.
  std::wstring Made() const {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return L"<no directory>";
    std::wstring made;
    do {
      if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0)
        made += std::wstring(found.cFileName) + L" ";
    } while (FindNextFileW(h, &found) != 0);
    FindClose(h);
    return made;
  }

  static std::string Contents(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string text;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
      text.append(buffer, got);
    CloseHandle(h);
    return text;
  }

  std::uint16_t CreateAndWrite(const std::string& name, const std::string& text) {
    Handle h{};
    if (std::uint16_t error = host_.Create(name.c_str(), h)) return error;
    std::uint16_t written = 0;
    EXPECT_EQ(host_.Write(h, reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::uint16_t>(text.size()), written),
              0);
    EXPECT_EQ(written, text.size());
    EXPECT_FALSE(host_.IsUnbufferedDevice(h));
    EXPECT_EQ(host_.Close(h), 0);
    return 0;
  }

  WindowsHost host_;
  std::wstring dir_;
};

TEST_F(WindowsFiles, CreatesWritesAndTruncates) {
  ASSERT_EQ(CreateAndWrite(Name("TABLA.INC"), std::string(300, 'x') + "\r\n"), 0);
  EXPECT_EQ(Contents(Wide(L"TABLA.INC")), std::string(300, 'x') + "\r\n");
  ASSERT_EQ(CreateAndWrite(Name("TABLA.INC"), "ab"), 0);
  EXPECT_EQ(Contents(Wide(L"TABLA.INC")), "ab");
}

TEST_F(WindowsFiles, NameIsUtf8AtTheSeam) {
  ASSERT_EQ(CreateAndWrite(Name("\xC3\xA1rbol\xC3\xB3.inc"), "z"), 0);
  EXPECT_EQ(Contents(Wide(L"\u00e1rbol\u00f3.inc")), "z");
}

TEST_F(WindowsFiles, RefusalsEndWithTheTablesNumber) {
  ASSERT_NE(CreateDirectoryW(Wide(L"SUB").c_str(), nullptr), 0);
  struct Case {
    std::string name;
    std::uint16_t number;
  };
  const Case cases[] = {
      {Name("NOSUCH\\T.INC"), 3},  // a missing directory
      {Name("SUB"), 5},            // a directory
      {Name("a\xFF.inc"), 3},      // a name that does not convert
      {Name("a<b.inc"), 3},        // characters Windows refuses
      {Name("a|b.inc"), 3},       {Name("a?.inc"), 3}, {Name("a*.inc"), 3},
  };
  for (const Case& c : cases) {
    Handle handle{};
    EXPECT_EQ(host_.Create(c.name.c_str(), handle), c.number) << c.name;
  }
}

// A name that reaches beyond the files is refused with 3 before Windows
// sees it, and nothing is made: no file under a device namespace's path, no
// stream (which wine makes a file with a colon in its name).
TEST_F(WindowsFiles, NamesBeyondTheFilesAreRefused) {
  const std::string cases[] = {
      "\\\\.\\PhysicalDrive0",
      "\\\\.\\C:",
      "//./PhysicalDrive0",
      "\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition0",
      "\\\\?\\Volume{00000000-0000-0000-0000-000000000000}",
      "\\\\.",
      "\\??\\PhysicalDrive0",
      "\\\\?\\" + Name("T.INC"),
      "\\\\.\\" + Name("T.INC"),
      "//?/" + Name("T.INC"),
      "\\??\\" + Name("T.INC"),
      Name("a.inc:stream"),
      Name("a.inc::$DATA"),
      "1:T.INC",
  };
  for (const std::string& name : cases) {
    Handle handle{};
    EXPECT_EQ(host_.Create(name.c_str(), handle), 3) << name;
  }
  EXPECT_EQ(Made(), L"");
}

// What stays a file or a device: a drive letter with its colon, relative
// and network names, the reserved device names with an extension or a
// colon of their own.
TEST(WindowsNames, WhatReachesBeyondTheFiles) {
  struct Case {
    const char* name;
    bool beyond;
  };
  const Case cases[] = {
      {"TABLA.INC", false},
      {"C:TABLA.INC", false},
      {"z:\\dir\\t.inc", false},
      {"sub/t.inc", false},
      {"..\\t.inc", false},
      {"\\t.inc", false},
      {"\\\\server\\share\\t.inc", false},
      {".\\t.inc", false},
      {"NUL", false},
      {"nul.txt", false},
      {"PRN:", false},
      {"com1:", false},
      {"LPT9:", false},
      {"con:", false},
      {"aux:", false},
      {"COM1 :", false},
      {"COM0:", false},
      {"PRN::", false},
      {"C::", true},
      {"CONX:", true},
      {"NUL:x", true},
      {"t.inc:", true},
      {":t.inc", true},
      {"\\\\.\\COM1", true},
      {"\\\\?\\", true},
      {"\\??\\C:", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ReachesBeyondFiles(c.name), c.beyond) << c.name;
}

// Windows' rule of reserved names, written down beside its table: the last
// part of the name, its base before the first dot without the spaces and
// colons at its end.
TEST(WindowsNames, ReservedDeviceNames) {
  struct Case {
    const char* name;
    const char* device;  // empty: no device
  };
  const Case cases[] = {
      {"NUL", "NUL"},
      {"nul", "NUL"},
      {"nul.txt", "NUL"},
      {"NUL.tar.gz", "NUL"},
      {"NUL.", "NUL"},
      {"NUL ", "NUL"},
      {"NUL :", "NUL"},
      {"NUL .txt", "NUL"},
      {"NUL:.txt", "NUL"},
      {"prn::", "PRN"},
      {"Aux.inc:", "AUX"},
      {"con", "CON"},
      {"COM1 :", "COM1"},
      {"com0", "COM0"},
      {"LPT9.INC", "LPT9"},
      {"lpt0", "LPT0"},
      {"COM\xC2\xB9", "COM\xC2\xB9"},
      {"com\xC2\xB2:", "COM\xC2\xB2"},
      {"LPT\xC2\xB3.inc", "LPT\xC2\xB3"},
      {"C:NUL", "NUL"},
      {"c:\\dir\\com1 .txt", "COM1"},
      {"sub/aux", "AUX"},
      {"NULX", ""},
      {"xNUL", ""},
      {" NUL", ""},
      {"NUL:x", ""},
      {"COM", ""},
      {"COM10", ""},
      {"COM\xC2\xB4", ""},  // an acute accent, no superscript
      {"COM\xC2", ""},
      {"LPT\xC2\xB9\xC2\xB9", ""},
      {"NUL\\T.INC", ""},
      {"", ""},
      {":", ""},
  };
  for (const Case& c : cases) {
    char device[kDeviceNameSize] = "none";
    bool reserved = ReservedDeviceName(c.name, device);
    EXPECT_EQ(reserved, *c.device != '\0') << c.name;
    if (reserved) {
      EXPECT_STREQ(device, c.device) << c.name;
    }
  }
}

// Windows refuses to truncate a read-only file. Wine run by root does not:
// it keeps the attribute in the Unix permissions, which root passes by.
TEST_F(WindowsFiles, ReadOnlyFileIsRefused) {
  std::wstring readOnly = Wide(L"RO.INC");
  HANDLE h = CreateFileW(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(h, "keep", 4, &done, nullptr);
  CloseHandle(h);
  ASSERT_NE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  HANDLE probe =
      CreateFileW(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this user may write a read-only file here (root under wine)";
  }
  Handle handle{};
  EXPECT_EQ(host_.Create(Name("RO.INC").c_str(), handle), 5);
  EXPECT_EQ(Contents(readOnly), "keep");
}

// The reserved device names are the devices: NUL takes the table as a
// device does; a device that is not there is refused with a number of the
// table.
TEST_F(WindowsFiles, ReservedDeviceNames) {
  Handle handle{};
  ASSERT_EQ(host_.Create("NUL", handle), 0);
  EXPECT_TRUE(host_.IsUnbufferedDevice(handle));
  std::uint16_t written = 0;
  EXPECT_EQ(host_.Write(handle, reinterpret_cast<const std::uint8_t*>("abc"), 3, written), 0);
  EXPECT_EQ(written, 3);
  EXPECT_EQ(host_.Close(handle), 0);
  // Wherever they point, with spaces, an extension or a colon, the names
  // are devices, never files of those names.
  ASSERT_EQ(host_.Create(Name("nul .inc:").c_str(), handle), 0);
  EXPECT_TRUE(host_.IsUnbufferedDevice(handle));
  EXPECT_EQ(host_.Close(handle), 0);
  for (const std::string& name : {std::string("COM9"), std::string("LPT9"), std::string("PRN"),
                                  std::string("AUX"), Name("COM1 :"), Name("com0"),
                                  Name("LPT0.INC"), Name("COM\xC2\xB9"), Name("lpt\xC2\xB3.inc")}) {
    std::uint16_t error = host_.Create(name.c_str(), handle);
    if (error == 0) {
      EXPECT_TRUE(host_.IsUnbufferedDevice(handle)) << name;
      host_.Close(handle);
    } else {
      // One of the numbers the table gives.
      EXPECT_TRUE(error < 19 || error == 101 || (error >= 150 && error <= 162))
          << name << ": " << error;
    }
  }
  EXPECT_EQ(Made(), L"");
}

TEST(WindowsPipes, ClosedEndsAndWhatTakesText) {
  WindowsHost host;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
  auto handle = [](HANDLE h) { return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(h)); };
  EXPECT_FALSE(host.IsUnbufferedDevice(handle(writeEnd)));  // blocks, as a file

  std::uint16_t written = 0;
  EXPECT_EQ(host.Write(handle(writeEnd), reinterpret_cast<const std::uint8_t*>("hi"), 2, written),
            0);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(host.Write(handle(writeEnd), nullptr, 0, written), 0);  // nothing, handed over
  EXPECT_EQ(host.Close(handle(writeEnd)), 0);

  std::uint8_t data[8];
  std::uint16_t got = 0;
  EXPECT_EQ(host.Read(handle(readEnd), data, sizeof data, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), got), "hi");
  EXPECT_EQ(host.Read(handle(readEnd), data, sizeof data, got), 0);  // the writer is gone
  EXPECT_EQ(got, 0);
  EXPECT_EQ(host.Close(handle(readEnd)), 0);

  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
  CloseHandle(readEnd);
  EXPECT_EQ(host.Write(handle(writeEnd), reinterpret_cast<const std::uint8_t*>("x"), 1, written),
            160);
  CloseHandle(writeEnd);
  EXPECT_EQ(host.Close(Handle{}), 6);
}

// A read that blocks is broken off by the wake, and one that finds a wake
// already there is not made: both are the interrupt's, each wake taken by
// its read alone.
TEST(WindowsPipes, ReadBrokenOffByTheWake) {
  WindowsHost host;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
  auto in = static_cast<Handle>(reinterpret_cast<std::uintptr_t>(readEnd));
  std::uint8_t data[8];
  std::uint16_t got = 7;
  std::thread source([] {
    Sleep(200);
    WakeKeyWait();
  });
  EXPECT_EQ(host.Read(in, data, sizeof data, got), kInterruptedCall);
  source.join();
  EXPECT_EQ(got, 0);

  DWORD done = 0;
  ASSERT_NE(WriteFile(writeEnd, "k", 1, &done, nullptr), 0);
  WakeKeyWait();  // no read under way: the wake waits for the next one
  EXPECT_EQ(host.Read(in, data, sizeof data, got), kInterruptedCall);
  EXPECT_EQ(host.Read(in, data, sizeof data, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), got), "k");
  CloseHandle(writeEnd);
  CloseHandle(readEnd);
}

// A write to a pipe whose reader stops reading waits until the wake, which
// makes it the interrupt's; the write left waiting is finished before the
// next one, which then goes out whole.
TEST(WindowsPipes, WriteBrokenOffByTheWake) {
  InterruptFlag flag;
  WindowsHost host;
  host.InstallEventHandlers(flag, DivisionFault{});
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096), 0);
  auto out = static_cast<Handle>(reinterpret_cast<std::uintptr_t>(writeEnd));
  static std::uint8_t data[60000];
  std::memset(data, 'x', sizeof data);
  std::uint16_t written = 0;
  std::thread source([] {
    Sleep(300);
    WakeKeyWait();
  });
  EXPECT_EQ(host.Write(out, data, sizeof data, written), kInterruptedCall);
  source.join();
  EXPECT_LT(written, sizeof data);

  std::thread next([&] {
    std::uint16_t n = 0;
    EXPECT_EQ(host.Write(out, reinterpret_cast<const std::uint8_t*>("END"), 3, n), 0);
    EXPECT_EQ(n, 3);
  });
  // What the write left waiting had taken, less where the system broke it
  // off too, and then the next write's bytes.
  std::string got;
  char buffer[4096];
  DWORD n = 0;
  auto ended = [&] { return got.size() >= 3 && got.compare(got.size() - 3, 3, "END") == 0; };
  while (!ended() && ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) != 0) {
    got.append(buffer, n);
  }
  next.join();
  ASSERT_TRUE(ended());
  EXPECT_EQ(got.find_first_not_of('x'), got.size() - 3);
  EXPECT_LE(got.size(), sizeof data + 3);
  host.RestoreEventHandlers();
  CloseHandle(writeEnd);
  CloseHandle(readEnd);
}

// ---- The console of a process without one -----------------------------------------

// The standard handles on pipes, in a process that has no console (as the
// tests run under wine, with no terminal): keys from the standard input,
// the dialogue to the standard error.
class WindowsStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
      CloseHandle(console);
      GTEST_SKIP() << "this process has a console, which the dialogue takes";
    }
    savedIn_ = GetStdHandle(STD_INPUT_HANDLE);
    savedOut_ = GetStdHandle(STD_OUTPUT_HANDLE);
    savedError_ = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_NE(CreatePipe(&keysRead_, &keysWrite_, nullptr, 0), 0);
    ASSERT_NE(CreatePipe(&textRead_, &textWrite_, nullptr, 1 << 16), 0);
    ASSERT_NE(CreatePipe(&outputRead_, &outputWrite_, nullptr, 1 << 16), 0);
    SetStdHandle(STD_INPUT_HANDLE, keysRead_);
    SetStdHandle(STD_OUTPUT_HANDLE, outputWrite_);
    SetStdHandle(STD_ERROR_HANDLE, textWrite_);
    restore_ = true;
  }
  void TearDown() override {
    if (!restore_) return;
    terminal_.Close();
    SetStdHandle(STD_INPUT_HANDLE, savedIn_);
    SetStdHandle(STD_OUTPUT_HANDLE, savedOut_);
    SetStdHandle(STD_ERROR_HANDLE, savedError_);
    for (HANDLE h : {keysRead_, keysWrite_, textRead_, textWrite_, outputRead_, outputWrite_}) {
      if (h != nullptr) CloseHandle(h);
    }
  }
  void Type(const char* keys) {
    DWORD done = 0;
    WriteFile(keysWrite_, keys, static_cast<DWORD>(std::strlen(keys)), &done, nullptr);
  }

  WindowsHost host_;
  WindowsTerminal terminal_{host_};
  bool restore_ = false;
  HANDLE savedIn_ = nullptr;
  HANDLE savedOut_ = nullptr;
  HANDLE savedError_ = nullptr;
  HANDLE keysRead_ = nullptr;
  HANDLE keysWrite_ = nullptr;
  HANDLE textRead_ = nullptr;
  HANDLE textWrite_ = nullptr;
  HANDLE outputRead_ = nullptr;
  HANDLE outputWrite_ = nullptr;
};

TEST_F(WindowsStreams, KeysFromStandardInputTextToStandardError) {
  ASSERT_EQ(terminal_.Open(), TerminalKind::streams);
  EXPECT_EQ(terminal_.Size().columns, 0);
  EXPECT_FALSE(terminal_.CursorPosition().has_value());
  EXPECT_EQ(terminal_.Encoding(nullptr, 0, nullptr), TextEncoding::utf8);

  const std::uint8_t text[] =
      "\xC2\xBF"
      "Nombre? --> ";
  terminal_.Write(text, sizeof text - 1);
  char out[32];
  DWORD got = 0;
  ASSERT_NE(ReadFile(textRead_, out, sizeof out, &got, nullptr), 0);
  EXPECT_EQ(std::string(out, got), "\xC2\xBFNombre? --> ");
  DWORD onOutput = 1;
  ASSERT_NE(PeekNamedPipe(outputRead_, nullptr, 0, nullptr, &onOutput, nullptr), 0);
  EXPECT_EQ(onOutput, 0u);  // the standard output carries no dialogue

  std::uint8_t keys[16];
  KeyRead r = terminal_.ReadKeys(keys, sizeof keys, 30);
  EXPECT_TRUE(r.timedOut);
  Type("T.INC\r\n");
  r = terminal_.ReadKeys(keys, sizeof keys, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(keys), r.count), "T.INC\r\n");
  CloseHandle(keysWrite_);
  keysWrite_ = nullptr;
  r = terminal_.ReadKeys(keys, sizeof keys, -1);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.count, 0u);
}

// The interrupt source ends a wait for keys, also a read of a pipe that
// blocks.
TEST_F(WindowsStreams, InterruptEndsTheWait) {
  ASSERT_EQ(terminal_.Open(), TerminalKind::streams);
  std::uint8_t keys[16];
  for (int timeout : {-1, 5000}) {
    std::thread source([] {
      Sleep(200);
      WakeKeyWait();
    });
    KeyRead r = terminal_.ReadKeys(keys, sizeof keys, timeout);
    source.join();
    EXPECT_TRUE(Woken(r)) << "timeout " << timeout;
  }
  Type("k");
  KeyRead r = terminal_.ReadKeys(keys, sizeof keys, -1);
  EXPECT_EQ(r.count, 1u);
}

// The wake of a read of the pipe, at every moment of the read: before it
// begins, while it makes ready, while it blocks. Each wake ends its read as
// the interrupt, never as the end of the input, and is taken by that read
// alone: afterwards a key is a key.
TEST_F(WindowsStreams, WakeAtAnyMomentOfTheReadIsTheInterrupt) {
  ASSERT_EQ(terminal_.Open(), TerminalKind::streams);
  constexpr int kTrials = 400;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::atomic<int> begun{-1};
  std::atomic<int> woken{-1};
  std::thread source([&] {
    for (int i = 0; i < kTrials; ++i) {
      while (begun.load() != i) {
      }
      // 0 to 1.5 milliseconds after the read is called, spread over the
      // trials, most of them early.
      LARGE_INTEGER start;
      LARGE_INTEGER now;
      QueryPerformanceCounter(&start);
      LONGLONG delay = frequency.QuadPart * (i % 40) * (i % 40) / 1000000;
      do {
        QueryPerformanceCounter(&now);
      } while (now.QuadPart - start.QuadPart < delay);
      WakeKeyWait();
      woken.store(i);
    }
  });
  std::uint8_t keys[16];
  int ended = 0;
  int other = 0;
  for (int i = 0; i < kTrials; ++i) {
    begun.store(i);
    KeyRead r = terminal_.ReadKeys(keys, sizeof keys, -1);
    if (r.ended) {
      ++ended;
    } else if (!Woken(r)) {
      ++other;
    }
    while (woken.load() != i) {
    }
  }
  source.join();
  EXPECT_EQ(ended, 0) << "wakes taken for the end of the input, of " << kTrials;
  EXPECT_EQ(other, 0);
  Type("k");
  KeyRead r = terminal_.ReadKeys(keys, sizeof keys, -1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(keys), r.count), "k");
}

// ---- The environment, the stack, the unit ---------------------------------------

TEST(WindowsEnvironment, Variable) {
  WindowsHost host;
  SetEnvironmentVariableW(L"87", nullptr);
  SetEnvironmentVariableW(L"87X", L"Y");
  EXPECT_EQ(host.Variable("87"), nullptr);
  SetEnvironmentVariableW(L"87", L"");
  const char* empty = host.Variable("87");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  SetEnvironmentVariableW(L"87", L"Y");
  const char* y = host.Variable("87");
  ASSERT_NE(y, nullptr);
  EXPECT_STREQ(y, "Y");
  SetEnvironmentVariableW(L"TABRIX_CASE", L"\u00e1rbol");
  EXPECT_STREQ(host.Variable("tabrix_case"), "\xC3\xA1rbol");  // names have no case
  EXPECT_STREQ(y, "Y");                                        // what was handed out stays
  SetEnvironmentVariableW(L"87", nullptr);
  SetEnvironmentVariableW(L"87X", nullptr);
  SetEnvironmentVariableW(L"TABRIX_CASE", nullptr);
}

// Values fill the store for the whole run: once it is full, a value is no
// longer handed out, not even an empty one, and those handed out before are
// left as they were. Run apart, as the store is the process's.
void FillTheVariableStore() {
  WindowsHost host;
  SetEnvironmentVariableW(L"TABRIX_EMPTY", L"");
  const char* first = nullptr;
  // Ever shorter values, down to the empty one, until none fits.
  for (std::size_t length = 30000;; length /= 2) {
    SetEnvironmentVariableW(L"TABRIX_FILL", std::wstring(length, L'v').c_str());
    const char* name = length > 0 ? "TABRIX_FILL" : "TABRIX_EMPTY";
    int fitted = 0;
    while (const char* value = host.Variable(name)) {
      if (first == nullptr) first = value;
      if (std::strlen(value) != length || ++fitted > 100) ExitProcess(2);
    }
    if (length == 0) break;
  }
  if (first == nullptr || std::strlen(first) != 30000) ExitProcess(3);
  ExitProcess(host.Variable("TABRIX_EMPTY") == nullptr ? 0 : 4);
}

TEST(WindowsEnvironmentDeathTest, FullStoreHandsOutNothing) {
  EXPECT_EXIT(FillTheVariableStore(), ::testing::ExitedWithCode(0), "");
}

// The room left below a frame of 32 KiB.
__attribute__((noinline)) std::size_t RoomBelowLargeFrame(WindowsHost& host) {
  volatile char frame[32 * 1024];
  frame[0] = 0;
  return host.StackRoom() + static_cast<std::size_t>(frame[0]);
}

TEST(WindowsStack, RoomShrinksByTheFramesBelow) {
  WindowsHost host;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  std::size_t here = host.StackRoom();
  EXPECT_GT(here, 64u * 1024);
  EXPECT_LT(here, high - low);
  std::size_t deeper = RoomBelowLargeFrame(host);
  EXPECT_LT(deeper + 32 * 1024, here);
  EXPECT_GT(deeper + 34 * 1024, here);
}

TEST(WindowsCapabilities, Unit) {
  WindowsHost host;
  Capabilities c = host.Has();
  EXPECT_TRUE(c.unit);  // long double is the unit's 80-bit format with this compiler
  EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
}

// ---- The division fault ----------------------------------------------------------

volatile int gDivisor = 0;
volatile int gDividend = 7;

void ExitWithPlace(void*, std::uintptr_t place) {
  auto image = reinterpret_cast<const IMAGE_DOS_HEADER*>(GetModuleHandleW(nullptr));
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(image) +
                                                      image->e_lfanew);
  // 200 when the place lies in the program's image, as the run-time needs.
  ExitProcess(place > 0 && place < nt->OptionalHeader.SizeOfImage ? 200 : 201);
}

void DivideAfterTakeOver(int dividend, int divisor) {
  static InterruptFlag flag;
  WindowsHost host;
  host.InstallEventHandlers(flag, DivisionFault{nullptr, ExitWithPlace});
  gDividend = dividend;
  gDivisor = divisor;
  volatile int result = gDividend / gDivisor;
  (void)result;
  ExitProcess(0);
}

TEST(WindowsDivisionFaultDeathTest, ReachesTheHandlerWithItsPlace) {
  EXPECT_EXIT(DivideAfterTakeOver(7, 0), ::testing::ExitedWithCode(200), "");
  EXPECT_EXIT(DivideAfterTakeOver(std::numeric_limits<int>::min(), -1),
              ::testing::ExitedWithCode(200), "");
}

TEST(WindowsEvents, GivenBackAndTakenAgain) {
  InterruptFlag flag;
  WindowsHost host;
  host.InstallEventHandlers(flag, DivisionFault{});
  EXPECT_EQ(gInterrupt.load(), &flag);
  host.RestoreEventHandlers();
  EXPECT_EQ(gInterrupt.load(), nullptr);
  host.RestoreEventHandlers();  // again: nothing
  EXPECT_FALSE(flag.Raised());
}

}  // namespace
}  // namespace tabrix::host::windows
