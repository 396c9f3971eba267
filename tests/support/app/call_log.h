#pragma once
// A record of the calls a test double received: each call's method name and its
// arguments as a JSON array, in the order they came. Thread-safe: the code under
// test may call from any thread while the test reads.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/values.h"

namespace pivotta::testing {

struct RecordedCall {
  std::string method;
  Json args;  // in order

  friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

class CallLog {
 public:
  void note(std::string method, Json args);
  std::vector<RecordedCall> calls() const;
  // The calls of one method, in order.
  std::vector<RecordedCall> calls(const std::string& method) const;
  std::size_t count(const std::string& method) const;
  // The method names of every call, in order.
  std::vector<std::string> names() const;
  void clear();

 private:
  mutable std::mutex mutex_;  // guards calls_
  std::vector<RecordedCall> calls_;
};

}  // namespace pivotta::testing
