#pragma once
// SharedCell: the hand-over of immutable values between threads. Any thread;
// reads no time.

#include <memory>
#include <mutex>
#include <utility>

namespace daderuvid {

// An immutable value that one thread replaces whole while other threads read it:
// a reader gets the previous value or the new one, and keeps it valid for as
// long as it holds it. A small mutex guards the pointer. (libstdc++ 12's
// std::atomic<std::shared_ptr> releases its internal lock with a relaxed order,
// which is formally unordered and which ThreadSanitizer reports; the mutex costs
// no more and every tool understands it.) The value a store replaces is let go
// after the lock.
template <class T>
class SharedCell {
 public:
  using Value = std::shared_ptr<const T>;

  SharedCell() = default;
  explicit SharedCell(Value value) : value_(std::move(value)) {}
  SharedCell(const SharedCell&) = delete;
  SharedCell& operator=(const SharedCell&) = delete;

  Value load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void store(Value value) {
    {
      std::lock_guard lock(mutex_);
      value_.swap(value);
    }
  }

 private:
  mutable std::mutex mutex_;
  Value value_;
};

}  // namespace daderuvid
