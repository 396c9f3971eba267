/*
 * Counts the outcome of calls made on the soak's threads and notices those that do not return.
 * Each call goes through call(), which marks its start and end on the thread's Watch, while the
 * Watchdog's own thread checks the watches against the clock. A hang is only counted and printed;
 * the stuck call is not interrupted. Each watch has a mutex because its caller and the watchdog
 * both touch it.
 */
#include "tests/soak/soak.h"

#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "app/core/helpers.h"

namespace pivotta::soak {

std::string Figures::line(std::string_view name) const {
  return fmt::format("{:<9} calls {}, failed {}, unexpected {}, faults {}, reconnects {}, hangs {}", name,
                     calls.load(), failures.load(), unexpected.load(), faults.load(), reconnects.load(),
                     hangs.load());
}

// ---------------------------------------------------------------- watches

Watch::Watch(ClockRef clock, Figures& figures, std::string name)
    : clock_(std::move(clock)), figures_(figures), name_(std::move(name)) {}

void Watch::begin(std::string_view what) {
  const double now = clock_->now();
  std::lock_guard lock(mutex_);
  what_ = what;
  started_ = now;
  counted_ = false;
}

void Watch::end() {
  std::lock_guard lock(mutex_);
  started_ = -1.0;
}

void Watch::check(double now) {
  std::lock_guard lock(mutex_);
  // With HANG_S at 30, a call begun at 100 is passed over at 129.9 and counted at 130. One begun
  // after the caller read now gives a negative age and is passed over too.
  if (started_ < 0.0 || counted_ || now - started_ < HANG_S) return;
  counted_ = true;
  figures_.hangs.fetch_add(1);
  std::fprintf(stderr, "hang: %s: %s has run for %.0f s\n", name_.c_str(), what_.c_str(), now - started_);
}

Watchdog::Watchdog(ClockRef clock) : clock_(std::move(clock)) {
  thread_ = std::thread([this] {
    while (!clock_->wait(stop_, 0.5)) {
      std::lock_guard lock(mutex_);
      const double now = clock_->now();
      for (const auto& w : watches_) w->check(now);
    }
  });
}

Watchdog::~Watchdog() {
  // The signal must come before the join, or the loop would not end; the join keeps the watches
  // alive until the last look is over.
  stop_.set();
  thread_.join();
}

Watch& Watchdog::watch(Figures& figures, std::string name) {
  std::lock_guard lock(mutex_);
  // Held by pointer, so references handed out earlier stay valid when the vector grows.
  watches_.push_back(std::make_unique<Watch>(clock_, figures, std::move(name)));
  return *watches_.back();
}

// ---------------------------------------------------------------- one call

void call(Watch& watch, Figures& figures, std::string_view what, const std::function<void()>& operation,
          const std::function<bool(const std::exception_ptr&)>& expected) {
  static std::mutex said_mutex;
  static std::set<std::string> said;
  figures.calls.fetch_add(1);
  watch.begin(what);
  try {
    operation();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const bool fine = expected(failure);
    (fine ? figures.failures : figures.unexpected).fetch_add(1);
    if (!fine) {
      const std::string text = std::string(what) + ": " + describe_error(failure);
      std::lock_guard lock(said_mutex);
      // The operation's name is part of the text, so the same error from two operations is printed
      // twice.
      if (said.insert(text).second) std::fprintf(stderr, "unexpected: %s\n", text.c_str());
    }
  }
  watch.end();
}

}  // namespace pivotta::soak
