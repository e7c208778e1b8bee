/*
 * Replays the given answers as key reads and filters what the console writes back. ReadKeys and
 * Write share one state: handing out the last answer's Enter makes Write look for the line feed
 * ending that echo, and what follows goes to the standard error. Bind comes first and rewinds
 * both.
 */
#include "host/answers_terminal.hpp"

#include <cstring>

#include "host/characters.hpp"

namespace tabrix::host {

void AnswersTerminal::Bind(Host& host, std::span<const std::string_view> answers,
                           ShowOnStandardError show) {
  host_ = &host;
  errors_.Bind(host);
  show_ = show;
  answers_ = answers;
  answer_ = 0;
  given_ = 0;
  shown_ = Shown::none;
}

KeyRead AnswersTerminal::ReadKeys(std::uint8_t* data, std::size_t capacity, int) {
  KeyRead r;
  if (answer_ >= answers_.size()) {
    r.ended = true;
    return r;
  }
  const std::string_view text = answers_[answer_];
  // With capacity 4, a six-byte answer goes out as 4 bytes, then 2, then its Enter; an empty one
  // is its Enter alone.
  if (given_ < text.size()) {
    std::size_t n = text.size() - given_;
    if (n > capacity) n = capacity;
    std::memcpy(data, text.data() + given_, n);
    given_ += n;
    r.count = n;
    return r;
  }
  data[0] = kCarriageReturn;
  r.count = 1;
  ++answer_;
  given_ = 0;
  if (answer_ == answers_.size()) shown_ = Shown::afterEcho;
  return r;
}

void AnswersTerminal::Write(const std::uint8_t* data, std::size_t count) {
  if (shown_ == Shown::none) return;
  if (shown_ == Shown::afterEcho) {
    const void* end = std::memchr(data, kLineFeed, count);
    // The echo may span several writes, so the state stays until one holds the line feed.
    if (end == nullptr) return;
    std::size_t echo = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data) + 1;
    shown_ = Shown::closingLines;
    data += echo;
    count -= echo;
  }
  if (count == 0 || (show_ != nullptr && show_(data, count))) return;
  errors_.Write(data, count);
}

TextEncoding AnswersTerminal::Encoding(const std::uint32_t* codePoints, std::size_t count,
                                       EncodedChar* out) {
  if (Terminal* own = host_->ConsoleTerminal(); own != nullptr) {
    return own->Encoding(codePoints, count, out);
  }
  return TextEncoding::utf8;
}

void AnsweringHost::EndProcess(std::uint8_t status) {
  host_->EndProcess(status);
  __builtin_unreachable();  // a host's EndProcess never returns
}

}  // namespace tabrix::host
