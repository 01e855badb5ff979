#pragma once
// The console line: the one way in which the engine and the other parts of
// the core put a status text into the front end's console line.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Puts a text into the console line; any thread. On the main thread it is
// shown at once; from a worker it is handed over in order with that worker's
// other requests. While a text of higher rank is set (the recording's
// StopReason, see SetConsoleOverride), that is shown instead.
void SetConsoleMessage(const std::string& text);

// The text that replaces every console text while it is not empty. The
// recording engine installs its StopReason here.
using ConsoleOverride = std::string (*)();
void SetConsoleOverride(ConsoleOverride source);

// Hands a worker's request to the main thread in order with its console
// texts; any thread (from the main thread it is simply posted).
void PostInOrder(std::function<void()> task);

// One worker's line to the main thread. A console text still waiting to be
// shown is replaced by a newer one, unless some other request was handed over
// after it; a text equal to the last one is not handed over again.
class ConsoleChannel {
 public:
  void Console(const std::string& text);
  void Request(std::function<void()> task);

 private:
  struct Slot {
    std::mutex mutex;
    std::string text;
    bool waiting = true;
  };
  std::mutex mutex_;
  std::shared_ptr<Slot> open_;
  std::string lastText_;
};

// The channel of the worker running on this thread, or none; set by Worker.
ConsoleChannel* CurrentConsoleChannel();
void SetCurrentConsoleChannel(ConsoleChannel* channel);
