#include "frontend/FrontEnd.h"

#include <atomic>
#include <cassert>
#include <thread>

namespace {
std::atomic<FrontEnd*> current{nullptr};
std::thread::id mainThread;
}  // namespace

void SetFrontEnd(FrontEnd* frontEnd) {
  mainThread = std::this_thread::get_id();
  current = frontEnd;
}

FrontEnd& TheFrontEnd() {
  FrontEnd* frontEnd = current.load();
  assert(frontEnd && "SetFrontEnd must run before the engine is used");
  return *frontEnd;
}

bool OnMainThread() { return std::this_thread::get_id() == mainThread; }
