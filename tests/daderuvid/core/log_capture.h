#pragma once
// Records what the diagnostic log receives while a test runs; resets the log after.
//
// A library thread may have fetched the sink just before the capture is
// destroyed and deliver to it afterwards (the log hands a racing message to the
// sink it read). The records therefore live in storage the sink shares, so such
// a late message lands somewhere harmless instead of on a dead stack frame.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "daderuvid/logging.h"

namespace daderuvid::testing {

class LogCapture {
 public:
  LogCapture() : store_(std::make_shared<Store>()) {
    DaderuvidLog::reset();
    DaderuvidLog::set_minimum_level(DaderuvidLogLevel::TRACE);
    DaderuvidLog::set_sink([store = store_](DaderuvidLogLevel level, const std::string& text) {
      {
        std::lock_guard lock(store->mutex);
        store->entries.emplace_back(level, text);
      }
      store->changed.notify_all();
    });
  }
  ~LogCapture() { DaderuvidLog::reset(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<DaderuvidLogLevel, std::string>> entries() const {
    std::lock_guard lock(store_->mutex);
    return store_->entries;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [level, text] : entries()) out.push_back(text);
    return out;
  }
  // Waits until at least `count` entries arrived (bounded, so a fault fails instead of hanging).
  bool wait_for(std::size_t count) const {
    std::unique_lock lock(store_->mutex);
    return store_->changed.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return store_->entries.size() >= count; });
  }

 private:
  struct Store {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<DaderuvidLogLevel, std::string>> entries;
  };
  std::shared_ptr<Store> store_;
};

}  // namespace daderuvid::testing
