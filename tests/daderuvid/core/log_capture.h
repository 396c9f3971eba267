#pragma once
// Records what the diagnostic log receives while a test runs; resets the log after.

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/logging.h"

namespace daderuvid::testing {

class LogCapture {
 public:
  LogCapture() {
    DaderuvidLog::reset();
    DaderuvidLog::set_minimum_level(DaderuvidLogLevel::TRACE);
    DaderuvidLog::set_sink([this](DaderuvidLogLevel level, const std::string& text) {
      {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(level, text);
      }
      changed_.notify_all();
    });
  }
  ~LogCapture() { DaderuvidLog::reset(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<DaderuvidLogLevel, std::string>> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [level, text] : entries()) out.push_back(text);
    return out;
  }
  // Waits until at least `count` entries arrived (bounded, so a fault fails instead of hanging).
  bool wait_for(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entries_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<DaderuvidLogLevel, std::string>> entries_;
};

}  // namespace daderuvid::testing
