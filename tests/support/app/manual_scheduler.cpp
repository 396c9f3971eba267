/*
 * Keeps queued calls in an unsorted list and picks the earliest by search each time one is wanted.
 * run_due and advance both loop over take_due, which removes an entry under the lock, and run,
 * which calls it with the lock free and queues a live ticker again. Stopping a ticker only lowers
 * a flag it shares with its entry; the entry itself goes at the next take_due.
 */
#include "tests/support/app/manual_scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace pivotta::testing {

struct ManualScheduler::TickerState {
  double period = 0.0;
  std::atomic<bool> active{true};
};

namespace {

class ManualTicker final : public Ticker {
 public:
  explicit ManualTicker(std::shared_ptr<std::atomic<bool>> active) : active_(std::move(active)) {}
  ~ManualTicker() override { stop(); }
  void stop() override { active_->store(false); }
  bool active() const override { return active_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> active_;
};

// NaN, infinite and negative delays all become 0, so such a call is due at once.
double delay_of(double seconds) { return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0; }

}  // namespace

ManualScheduler::ManualScheduler(std::shared_ptr<VirtualClock> clock) : clock_(clock), virtual_(std::move(clock)) {}

ManualScheduler::ManualScheduler(std::shared_ptr<SteppedClock> clock) : clock_(std::move(clock)) {}

void ManualScheduler::move_on(double seconds) const {
  if (virtual_) {
    virtual_->advance(seconds);
  } else {
    clock_->sleep(seconds);
  }
}

void ManualScheduler::queue(double due, std::function<void()> fn, std::shared_ptr<TickerState> ticker) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{due, next_seq_++, std::move(fn), std::move(ticker)});
}

void ManualScheduler::after(double seconds, std::function<void()> fn) {
  queue(clock_->now() + delay_of(seconds), std::move(fn), nullptr);
}

std::unique_ptr<Ticker> ManualScheduler::every(double seconds, std::function<void()> tick) {
  auto state = std::make_shared<TickerState>();
  // A ticker of no period would tick for ever at one instant.
  state->period = std::max(delay_of(seconds), 0.001);
  // The ticker's flag is the state's own, shared without giving the ticker the entry.
  std::shared_ptr<std::atomic<bool>> active(state, &state->active);
  queue(clock_->now() + state->period, std::move(tick), state);
  return std::make_unique<ManualTicker>(std::move(active));
}

bool ManualScheduler::take_due(double until, Entry& out) {
  std::lock_guard lock(mutex_);
  // Stopped tickers go before the search, so one stopped by an earlier call in the same loop
  // neither runs nor hides a later entry.
  std::erase_if(entries_, [](const Entry& e) { return e.ticker && !e.ticker->active.load(); });
  auto first = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.due < b.due || (a.due == b.due && a.seq < b.seq);
  });
  if (first == entries_.end() || first->due > until) return false;
  out = std::move(*first);
  entries_.erase(first);
  return true;
}

void ManualScheduler::run(Entry& entry) {
  entry.fn();
  // The flag is read after the call because a tick may stop its own ticker, which must then not be
  // queued again.
  if (entry.ticker && entry.ticker->active.load()) {
    const double period = entry.ticker->period;
    // Counting from the due time rather than from now keeps ticks from drifting: with period 0.5
    // from time 0, advance(1.6) ticks at 0.5, 1.0 and 1.5, then moves on to 1.6 and returns 3.
    queue(entry.due + period, std::move(entry.fn), std::move(entry.ticker));
  }
}

std::size_t ManualScheduler::run_due() {
  std::size_t ran = 0;
  Entry entry;
  // Read once, so calls falling due later than this moment stay queued even if the clock moves
  // while others run.
  const double now = clock_->now();
  while (take_due(now, entry)) {
    run(entry);
    ++ran;
  }
  return ran;
}

std::size_t ManualScheduler::advance(double seconds) {
  const double target = clock_->now() + delay_of(seconds);
  std::size_t ran = 0;
  Entry entry;
  while (take_due(target, entry)) {
    // A call may itself have moved the clock past the next due time; that entry then runs without
    // a move, as time never goes back.
    if (entry.due > clock_->now()) move_on(entry.due - clock_->now());
    run(entry);
    ++ran;
  }
  if (clock_->now() < target) move_on(target - clock_->now());
  return ran;
}

std::size_t ManualScheduler::pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
    return !e.ticker || e.ticker->active.load();
  }));
}

std::optional<double> ManualScheduler::next_delay() const {
  std::optional<double> due;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.ticker && !e.ticker->active.load()) continue;
      if (!due || e.due < *due) due = e.due;
    }
  }
  if (!due) return std::nullopt;
  // An overdue call gives 0 here, while pending_delays reports it as a negative delay.
  return std::max(0.0, *due - clock_->now());
}

std::vector<double> ManualScheduler::pending_delays() const {
  std::vector<std::pair<double, std::uint64_t>> order;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (!e.ticker || e.ticker->active.load()) order.emplace_back(e.due, e.seq);
    }
  }
  std::sort(order.begin(), order.end());
  std::vector<double> out;
  const double now = clock_->now();
  for (const auto& [due, seq] : order) out.push_back(due - now);
  return out;
}

}  // namespace pivotta::testing
