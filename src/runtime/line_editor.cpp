#include "runtime/line_editor.hpp"

#include "host/characters.hpp"
#include "runtime/keys.hpp"

namespace tabrix::runtime {

namespace {

constexpr std::uint8_t kEraseKeyCtrlS = host::ControlCode('S');
constexpr std::uint8_t kEraseLineKeyCtrlA = host::ControlCode('A');
constexpr std::uint8_t kRecallKey = host::ControlCode('D');
constexpr std::uint8_t kRecallAllKey = host::ControlCode('F');

bool EraseOne(LineEditor& ed, Echo& echo) {
  if (ed.n == 0) return false;
  // Back, a blank over the character, back again: in column 0 the first
  // step cannot move, so the blank lands there and the row above stays.
  echo.Put(host::kBackspace);
  echo.Put(' ');
  echo.Put(host::kBackspace);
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
      echo.Put(host::kCarriageReturn);
      echo.Put(host::kLineFeed);
      ed.buffer[ed.n] = host::kCarriageReturn;
      ed.buffer[ed.n + 1] = host::kLineFeed;
      return true;
    default:
      break;  // Ctrl-Z and every other control key: nothing at all
  }
  return false;
}

}  // namespace tabrix::runtime
