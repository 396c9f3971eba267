#pragma once
// The soak's shared parts: the figures each half counts, the watch that counts
// a call still running long after it began as a hang, and the randomness of one
// run. Everything here runs in real time on the application's real clock: the
// soak is a program that runs for minutes, not a test.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/clock.h"
#include "daderuvid/concurrency.h"

namespace pivotta::soak {

// What one half counts, from any of its threads.
struct Figures {
  std::atomic<std::int64_t> calls{0};       // operations made
  std::atomic<std::int64_t> failures{0};    // operations that failed as a fault may make them fail
  std::atomic<std::int64_t> unexpected{0};  // failures of a type the interface does not name
  std::atomic<std::int64_t> faults{0};      // faults given to the units
  std::atomic<std::int64_t> reconnects{0};  // connections made again after the first
  std::atomic<std::int64_t> hangs{0};       // calls or threads that never ended

  // "links     calls 1234, failed 56, unexpected 0, faults 78, reconnects 9, hangs 0"
  std::string line(std::string_view name) const;
};

// One thread's call in progress. A call still running HANG_S after it began is
// counted once as a hang, and named on the error stream.
class Watch {
 public:
  static constexpr double HANG_S = 30.0;

  Watch(ClockRef clock, Figures& figures, std::string name);
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void begin(std::string_view what);
  void end();
  // The watchdog's look at the call under way.
  void check(double now);

 private:
  const ClockRef clock_;
  Figures& figures_;
  const std::string name_;
  std::mutex mutex_;  // guards the three below
  std::string what_;
  double started_ = -1.0;  // no call under way
  bool counted_ = false;
};

// Looks at every watch twice a second until it is destroyed.
class Watchdog {
 public:
  explicit Watchdog(ClockRef clock);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // A watch that lives as long as the watchdog.
  Watch& watch(Figures& figures, std::string name);

 private:
  const ClockRef clock_;
  std::mutex mutex_;  // guards watches_
  std::vector<std::unique_ptr<Watch>> watches_;
  daderuvid::Signal stop_;
  std::thread thread_;
};

// Runs one operation on a watch and counts it: a failure of a type the caller
// is told to expect (`expected` says which) counts as failed, any other as
// unexpected, and its text goes to the error stream once per kind of failure.
void call(Watch& watch, Figures& figures, std::string_view what, const std::function<void()>& operation,
          const std::function<bool(const std::exception_ptr&)>& expected);

// A random number source for one thread of the soak.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : gen_(seed) {}
  // A whole number from 0 to n - 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen_); }
  double between(double low, double high) { return std::uniform_real_distribution<double>(low, high)(gen_); }
  bool chance(double p) { return between(0.0, 1.0) < p; }

 private:
  std::mt19937_64 gen_;
};

// The two halves; each returns once its time is up and what it started has ended.
struct HalfOptions {
  double seconds;
  std::uint64_t seed;
  ClockRef clock;
  Figures& figures;
  Watchdog& watchdog;
};
void run_links(const HalfOptions& options);
void run_library(const HalfOptions& options);

}  // namespace pivotta::soak
