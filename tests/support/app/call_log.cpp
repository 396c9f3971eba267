/*
 * Calls are appended to one list under a mutex, and every query is answered from it with copies,
 * so a test can examine a result while other threads go on noting calls.
 */
#include "tests/support/app/call_log.h"

#include <utility>

namespace pivotta::testing {

void CallLog::note(std::string method, Json args) {
  std::lock_guard lock(mutex_);
  calls_.push_back({std::move(method), std::move(args)});
}

std::vector<RecordedCall> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<RecordedCall> CallLog::calls(const std::string& method) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedCall> out;
  for (const RecordedCall& call : calls_) {
    if (call.method == method) out.push_back(call);
  }
  return out;
}

// Counts under one lock without copying any call; a method never noted gives 0.
std::size_t CallLog::count(const std::string& method) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const RecordedCall& call : calls_) n += call.method == method ? 1 : 0;
  return n;
}

// A method called twice appears twice.
std::vector<std::string> CallLog::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const RecordedCall& call : calls_) out.push_back(call.method);
  return out;
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace pivotta::testing
