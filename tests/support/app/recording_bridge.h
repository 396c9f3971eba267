#pragma once
// A signal hub for tests: records every call, in order, from any thread. Each
// call is kept as its signal's name and its arguments as a JSON array (scan rows
// by to_json(), picture bytes as a text or null); the picture bytes themselves
// are kept too. A test waits for a number of calls with wait_for, a latch on the
// recording, not on time; or with wait_on, on an application clock (a thread
// taking part in a stepped clock lets time move on while it waits, and wakes at
// the call, without looking again and again).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "daderuvid/concurrency.h"

namespace pivotta::testing {

struct BridgeCall {
  std::string signal;
  Json args;              // the arguments in order
  Bytes bytes = nullptr;  // the photo signals' bytes, as given

  friend bool operator==(const BridgeCall&, const BridgeCall&) = default;
};

class RecordingBridge final : public BridgeSink {
 public:
  std::vector<BridgeCall> calls() const;
  // The calls of one signal, in order.
  std::vector<BridgeCall> calls(const std::string& signal) const;
  std::size_t count(const std::string& signal) const;
  // The names of every call, in order.
  std::vector<std::string> names() const;
  // Blocks until `signal` has been called at least `n` times; false when that
  // has not happened within `real_seconds` (a guard against a hung test).
  bool wait_for(const std::string& signal, std::size_t n, double real_seconds = 10.0) const;
  // Waits on `clock` until `signal` has been called at least `n` times; false
  // when that has not happened within `seconds` of it.
  bool wait_on(const Clock& clock, const std::string& signal, std::size_t n, double seconds) const;
  void clear();
  // Called with each call after it is recorded, on the calling thread (a test
  // that acts at a given moment of a worker, such as a cancel mid-export).
  void on_record(std::function<void(const BridgeCall&)> hook);

  void scan_done(const ScanRows& rows, const std::string& error) override;
  void linked(const std::string& mac, const Json& info) override;
  void link_failed(const std::string& mac, const std::string& error) override;
  void unlinked(const std::string& mac, const std::string& reason) override;
  void status(const std::string& mac, const Json& status) override;
  void log(const std::string& line, const std::string& colour) override;
  void stored(const std::string& mac, std::int64_t slot, bool ok) override;
  void move_done(const std::string& mac, std::int64_t slot, const std::string& error) override;
  void job_done(const std::string& mac, const std::string& name, const Json& result) override;
  void tune_step(const std::string& mac, const std::string& text) override;
  void run_progress(const Json& progress) override;
  void run_photo(const std::string& path, const Bytes& jpeg) override;
  void run_done(const std::string& reason) override;
  void run_pause(const std::string& text) override;
  void export_progress(std::int64_t done, std::int64_t total, const std::string& step) override;
  void export_done(const std::string& error, const Json& report) override;
  void pano_progress(const Json& progress) override;
  void pano_photo(const std::string& path, const Bytes& jpeg) override;
  void pano_done(const std::string& reason) override;
  void stack_progress(const Json& progress) override;
  void stack_photo(const std::string& path, const Bytes& jpeg) override;
  void stack_done(const std::string& reason) override;
  void update_result(const Json& result, bool asked) override;
  void motion_pos(const Json& positions) override;
  void motion_progress(const Json& progress) override;
  void motion_photo(const std::string& path, const Bytes& jpeg) override;
  void motion_done(const std::string& reason) override;
  void motion_pause(const std::string& text) override;
  void engine_status(const std::string& kind, bool ok, const std::string& text) override;
  void card_import(const Json& result) override;

 private:
  void record(std::string signal, Json args, Bytes bytes = nullptr);
  std::size_t count_locked(const std::string& signal) const;

  // A wait_on in progress: its signal is set once the count is reached.
  struct Watch {
    std::string signal;
    std::size_t n;
    daderuvid::Signal reached;
  };

  mutable std::mutex mutex_;  // guards calls_
  mutable std::condition_variable changed_;
  std::vector<BridgeCall> calls_;
  mutable std::vector<Watch*> watches_;
  std::function<void(const BridgeCall&)> hook_;  // guarded by mutex_ when set, called outside it
};

}  // namespace pivotta::testing
