#pragma once
// The main window's console line: a text of up to 50 characters is shown as
// it is; a longer one scrolls back and forth 50 characters at a time, one
// character per step, resting at either end. Characters are those of the
// UTF-8 text, never bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kConsoleWidth = 50;

class ConsoleLine {
 public:
  // What the window does after a change: the label's new text when it gets
  // one now, and which of its two timers run.
  struct Step {
    bool setLabel = false;
    std::string label;
    bool moveTimerOn = false;
    bool waitTimerOn = false;
  };

  // A new message (already the text to show: the stop reason or the trimmed
  // text). A short one is shown whole and stops the scroller; a long one gets
  // a leading space and starts it. The scroll position stays as it is.
  Step SetMessage(std::string_view message);
  // One step of the scroller (the move timer's tick).
  Step Move();
  // The end of a rest (the wait timer's tick): the scroller moves again.
  Step EndWait();

  const std::string& Message() const { return message_; }
  int Length() const { return static_cast<int>(starts_.size()); }
  int ScrollPos() const { return scrollPos_; }
  bool ScrollForward() const { return scrollForward_; }
  // Start-up: position 0 (read as 1), scrolling forward.
  void Reset();

 private:
  // The characters from the 1-based position `from`, at most `count`.
  std::string Characters(int from, int count) const;

  std::string message_;
  std::vector<size_t> starts_;  // byte offset of each character
  int scrollPos_ = 0;
  bool scrollForward_ = true;
};
