#pragma once
// Fields of the global records that one thread writes while another reads.
// Numbers and flags are single atomic values; strings are copied under a lock
// held only for the copy, so a reader never sees a string half replaced.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

template <typename T>
class Guarded {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Guarded(T value = T{}) : value_(value) {}
  Guarded(const Guarded& other) : value_(other.Get()) {}
  Guarded& operator=(const Guarded& other) {
    Set(other.Get());
    return *this;
  }
  Guarded& operator=(T value) {
    Set(value);
    return *this;
  }
  operator T() const { return Get(); }
  T Get() const { return value_.load(std::memory_order_relaxed); }
  void Set(T value) { value_.store(value, std::memory_order_relaxed); }
  T Add(T delta)
    requires std::is_integral_v<T>
  {
    return value_.fetch_add(delta, std::memory_order_relaxed) + delta;
  }
  T Add(T delta)
    requires std::is_floating_point_v<T>
  {
    T old = value_.load(std::memory_order_relaxed);
    while (!value_.compare_exchange_weak(old, old + delta, std::memory_order_relaxed)) {
    }
    return old + delta;
  }

 private:
  std::atomic<T> value_;
};

template <>
class Guarded<std::string> {
 public:
  Guarded() = default;
  Guarded(std::string value) : value_(std::move(value)) {}
  Guarded(const char* value) : value_(value) {}
  Guarded(const Guarded& other) : value_(other.Get()) {}
  Guarded& operator=(const Guarded& other) {
    if (this != &other) Set(other.Get());
    return *this;
  }
  Guarded& operator=(std::string value) {
    Set(std::move(value));
    return *this;
  }
  Guarded& operator=(const char* value) {
    Set(value);
    return *this;
  }
  operator std::string() const { return Get(); }
  std::string Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(std::string value) {
    std::lock_guard lock(mutex_);
    value_.swap(value);
  }
  bool Empty() const {
    std::lock_guard lock(mutex_);
    return value_.empty();
  }
  // Sets `value` only while the text is still `expected`; true when it did.
  bool ReplaceIf(std::string_view expected, std::string value) {
    std::lock_guard lock(mutex_);
    if (value_ != expected) return false;
    value_.swap(value);
    return true;
  }
  friend bool operator==(const Guarded& a, std::string_view b) { return a.Get() == b; }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

using GuardedString = Guarded<std::string>;
