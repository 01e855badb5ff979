#include "frontend/Console.h"

#include <atomic>

#include "frontend/TaskQueue.h"
#include "frontend/FrontEndRequests.h"
#include "text/TextUtil.h"

namespace {

std::atomic<ConsoleOverride> overrideSource{nullptr};
thread_local ConsoleChannel* currentChannel = nullptr;

void ShowOnMainThread(const std::string& text) {
  ConsoleOverride source = overrideSource.load();
  std::string higher = source ? source() : std::string();
  TheFrontEndRequests().ShowConsoleMessage(higher.empty() ? Trim(text) : higher);
}

}  // namespace

void SetConsoleOverride(ConsoleOverride source) { overrideSource = source; }

ConsoleChannel* CurrentConsoleChannel() { return currentChannel; }
void SetCurrentConsoleChannel(ConsoleChannel* channel) { currentChannel = channel; }

void SetConsoleMessage(const std::string& text) {
  if (OnMainThread()) {
    ShowOnMainThread(text);
  } else if (currentChannel) {
    currentChannel->Console(text);
  } else {
    TheTaskQueue().Post([text] { ShowOnMainThread(text); });
  }
}

void PostInOrder(std::function<void()> task) {
  if (currentChannel && !OnMainThread())
    currentChannel->Request(std::move(task));
  else
    TheTaskQueue().Post(std::move(task));
}

void ConsoleChannel::Console(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (text == lastText_) return;
  lastText_ = text;
  if (open_) {
    std::lock_guard slotLock(open_->mutex);
    if (open_->waiting) {
      open_->text = text;
      return;
    }
  }
  open_ = std::make_shared<Slot>();
  open_->text = text;
  TheTaskQueue().Post([slot = open_] {
    std::string shown;
    {
      std::lock_guard slotLock(slot->mutex);
      slot->waiting = false;
      shown = slot->text;
    }
    ShowOnMainThread(shown);
  });
}

void ConsoleChannel::Request(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  open_.reset();
  lastText_.clear();
  TheTaskQueue().Post(std::move(task));
}
