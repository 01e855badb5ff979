#include "display/ConsoleLine.h"

#include <algorithm>

namespace {

// Byte offsets of the characters of a UTF-8 text; a stray byte counts as one.
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
  return starts;
}

}  // namespace

void ConsoleLine::Reset() {
  scrollPos_ = 0;
  scrollForward_ = true;
}

std::string ConsoleLine::Characters(int from, int count) const {
  int first = std::max(from, 1) - 1;
  if (first >= Length()) return std::string();
  int last = std::min(first + count, Length());
  size_t begin = starts_[static_cast<size_t>(first)];
  size_t end = last >= Length() ? message_.size() : starts_[static_cast<size_t>(last)];
  return message_.substr(begin, end - begin);
}

ConsoleLine::Step ConsoleLine::SetMessage(std::string_view message) {
  message_.assign(message);
  starts_ = CharacterStarts(message_);
  Step step;
  if (Length() <= kConsoleWidth) {
    step.setLabel = true;
    step.label = message_;
    step.moveTimerOn = false;
    return step;
  }
  message_.insert(0, 1, ' ');
  starts_ = CharacterStarts(message_);
  step.moveTimerOn = true;
  return step;
}

ConsoleLine::Step ConsoleLine::Move() {
  Step step;
  step.moveTimerOn = true;
  if (Length() <= kConsoleWidth) return step;
  if (scrollForward_) {
    ++scrollPos_;
    if (scrollPos_ > Length() - (kConsoleWidth - 1)) {
      scrollForward_ = false;
      step.waitTimerOn = true;
      step.moveTimerOn = false;
    }
  } else {
    --scrollPos_;
    if (scrollPos_ < 1) {
      scrollPos_ = 1;
      scrollForward_ = true;
      step.waitTimerOn = true;
      step.moveTimerOn = false;
    }
  }
  step.setLabel = true;
  step.label = Characters(scrollPos_, kConsoleWidth);
  return step;
}

ConsoleLine::Step ConsoleLine::EndWait() {
  Step step;
  step.moveTimerOn = true;
  step.waitTimerOn = false;
  return step;
}
