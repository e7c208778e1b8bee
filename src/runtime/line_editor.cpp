#include "runtime/line_editor.hpp"

#include "runtime/keys.hpp"

namespace tabrix::runtime {

namespace {

constexpr std::uint8_t kEraseKeyCtrlS = 19;
constexpr std::uint8_t kEraseLineKeyCtrlA = 1;
constexpr std::uint8_t kRecallKey = 4;
constexpr std::uint8_t kRecallAllKey = 6;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

bool EraseOne(LineEditor& ed, Echo& echo) {
  if (ed.n == 0) return false;
  // Back, a blank over the character, back again: in column 0 the first
  // step cannot move, so the blank lands there and the row above stays.
  echo.Put(8);
  echo.Put(' ');
  echo.Put(8);
  --ed.n;
  return true;
}

bool RecallOne(LineEditor& ed, Echo& echo) {
  if (ed.n == ed.recallEnd || ed.n >= kLineMax || ed.buffer[ed.n] < 32) return false;
  echo.Put(ed.buffer[ed.n]);
  ++ed.n;
  return true;
}

}  // namespace

void StartLine(LineEditor& ed, std::uint8_t* buffer, std::uint16_t recallEnd) {
  ed.buffer = buffer;
  ed.n = 0;
  ed.recallEnd = recallEnd;
}

bool EditLineKey(LineEditor& ed, std::uint8_t key, Echo& echo) {
  if (key >= 32) {
    if (ed.n == kLineMax) return false;
    ed.buffer[ed.n++] = key;
    echo.Put(key);
    if (ed.n > ed.recallEnd) ed.recallEnd = ed.n;
    return false;
  }
  switch (key) {
    case kKeyBackspace:
    case kEraseKeyCtrlS:
      EraseOne(ed, echo);
      break;
    case kKeyEsc:
    case kEraseLineKeyCtrlA:
      while (EraseOne(ed, echo)) {
      }
      break;
    case kRecallKey:
      RecallOne(ed, echo);
      break;
    case kRecallAllKey:
      while (RecallOne(ed, echo)) {
      }
      break;
    case kKeyEnter:
      echo.Put(kCr);
      echo.Put(kLf);
      ed.buffer[ed.n] = kCr;
      ed.buffer[ed.n + 1] = kLf;
      return true;
    default:
      break;  // Ctrl-Z and every other control key: nothing at all
  }
  return false;
}

}  // namespace tabrix::runtime
