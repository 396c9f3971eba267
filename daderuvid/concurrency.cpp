#include "daderuvid/concurrency.h"

#include "daderuvid/pyfmt.h"

// Before the Qt headers: Qt defines `emit` as a macro, and the log has a member of that name.
#include "daderuvid/logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "platform/thread_name.h"

namespace daderuvid {

// ---------------------------------------------------------------- helpers

namespace {

std::atomic<ThreadIdent> next_thread_ident{1};
thread_local ThreadIdent this_thread_ident = 0;

// Time-outs above this many seconds (about 31 years) wait without limit; a deadline
// that far away would overflow the clock's representation.
constexpr double LONGEST_TIMED_WAIT = 1e9;

void log_tick_failure(const std::string& name, const std::exception_ptr& failure) {
  DaderuvidLog::error([&] { return name + ": the tick threw and the loop stopped: " + detail::failure_text(failure); });
}

void log_posted_failure(const std::string& name, const std::exception_ptr& failure) {
  DaderuvidLog::error([&] { return name + ": a posted coroutine failed: " + detail::failure_text(failure); });
}

void log_loop_would_not_start(const std::string& name, double grace) {
  DaderuvidLog::error([&] { return name + ": the loop did not come up within " + fmt::format("{:.0f}", grace) + " s"; });
}

void log_loop_error(const std::string& name, const std::string& message, const std::exception_ptr& failure) {
  DaderuvidLog::error([&] {
    std::string text = name + ": " + (message.empty() ? std::string("an unhandled error on the loop") : message);
    if (failure) text += ": " + detail::failure_text(failure);
    return text;
  });
}

}  // namespace

ThreadIdent current_thread_ident() {
  if (this_thread_ident == 0) this_thread_ident = next_thread_ident.fetch_add(1);
  return this_thread_ident;
}

namespace detail {

ThreadIdent reserve_thread_ident() { return next_thread_ident.fetch_add(1); }
void adopt_thread_ident(ThreadIdent ident) { this_thread_ident = ident; }

std::optional<std::chrono::steady_clock::time_point> deadline_after(Timeout timeout) {
  if (!timeout) return std::nullopt;
  const double seconds = *timeout;
  const auto now = std::chrono::steady_clock::now();
  if (!(seconds > 0)) return now;  // zero, negative or nan: do not block
  if (seconds > LONGEST_TIMED_WAIT) return std::nullopt;
  return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::string seconds_text(double seconds) { return pyfmt::repr(seconds); }

std::string failure_text(const std::exception_ptr& failure) {
  if (!failure) return "unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void log_callback_error(const std::string& name, const std::exception_ptr& failure) {
  DaderuvidLog::error([&] { return name + ": a callback raised: " + failure_text(failure); });
}

void throw_no_answer(Timeout timeout) {
  throw TimeoutError("no answer within " + seconds_text(timeout.value_or(0.0)) + " s");
}

std::string reply_slot_text(std::int64_t seq, bool settled) {
  return fmt::format("ReplySlot(seq={}, {})", seq, settled ? "settled" : "waiting");
}

}  // namespace detail

// ---------------------------------------------------------------- Signal

void Signal::set() {
  // Notified under the mutex: a waiter that sees the flag may destroy the signal at
  // once, and this thread must be done with it by then.
  std::lock_guard lock(mutex_);
  set_ = true;
  changed_.notify_all();
}

void Signal::clear() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool Signal::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool Signal::wait(Timeout timeout) const {
  const auto deadline = detail::deadline_after(timeout);
  std::unique_lock lock(mutex_);
  if (!deadline) {
    changed_.wait(lock, [this] { return set_; });
    return true;
  }
  return changed_.wait_until(lock, *deadline, [this] { return set_; });
}

// ---------------------------------------------------------------- FifoLock

bool FifoLock::acquire(Timeout timeout, bool first) {
  const ThreadIdent me = current_thread_ident();
  std::unique_lock lock(mutex_);
  if (owner_ == me) {
    throw StateError(
        "A command cannot be sent while the same thread is sending another one (the lock is not re-entrant); it "
        "would never complete.");
  }
  if (!held_ && waiters_.empty()) {
    held_ = true;
    owner_ = me;
    return true;
  }
  if (timeout && !(*timeout > 0)) return false;  // must not block: nothing is queued

  Ticket ticket{me, false, {}};
  if (first) {
    waiters_.push_front(&ticket);
  } else {
    waiters_.push_back(&ticket);
  }
  const auto deadline = detail::deadline_after(timeout);
  const auto granted = [&ticket] { return ticket.granted; };
  try {
    if (!deadline) {
      ticket.wake.wait(lock, granted);
      return true;
    }
    // The predicate is tested once more under the mutex after the deadline, so a
    // grant that meets the end of the wait is taken, never lost.
    if (ticket.wake.wait_until(lock, *deadline, granted)) return true;
  } catch (...) {
    withdraw(ticket);
    throw;
  }
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &ticket));
  return false;
}

void FifoLock::withdraw(Ticket& ticket) {
  // The mutex is held: a condition-variable wait gives it back before it throws.
  if (ticket.granted) {
    release_locked();  // the lock was already ours: pass it on unused
    return;
  }
  const auto it = std::find(waiters_.begin(), waiters_.end(), &ticket);
  if (it != waiters_.end()) waiters_.erase(it);
}

void FifoLock::release() {
  std::lock_guard lock(mutex_);
  release_locked();
}

void FifoLock::release_locked() {
  if (!held_) throw StateError("release() on a FifoLock that is not held");
  if (!waiters_.empty()) {
    Ticket* next = waiters_.front();
    waiters_.pop_front();
    owner_ = next->ident;
    next->granted = true;
    // Notified under the mutex: the ticket lives on the waiter's stack until the
    // waiter has the mutex back.
    next->wake.notify_one();
    return;
  }
  held_ = false;
  owner_.reset();
}

bool FifoLock::is_held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

std::size_t FifoLock::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

std::optional<ThreadIdent> FifoLock::owner() const {
  std::lock_guard lock(mutex_);
  return owner_;
}

std::string FifoLock::text() const {
  std::lock_guard lock(mutex_);
  const std::string state = held_ ? fmt::format("held by {}", owner_.value_or(0)) : std::string("free");
  return fmt::format("FifoLock({}, {} waiting)", state, waiters_.size());
}

FifoLock::Guard::~Guard() {
  try {
    lock_.release();
  } catch (const StateError&) {
    // Another thread released the lock inside the scope; there is nothing left to give up.
  }
}

// ---------------------------------------------------------------- workers

namespace {

// The thread of a finished run is joined; one still finishing (a stop that gave up
// waiting, or a restart right after a stop) is let go: it owns everything it touches.
void retire(std::thread& thread, const Signal& done) {
  if (!thread.joinable()) return;
  if (done.is_set() && thread.get_id() != std::this_thread::get_id()) {
    thread.join();
  } else {
    thread.detach();
  }
}

}  // namespace

struct PeriodicWorker::Shared {
  std::string name;
  double interval;
  std::function<void()> tick;
  NowFn clock;
  SleepFn sleep;
  std::atomic<double> min_gap;
};

// One start's signals: a restart gets fresh ones, so it cannot wake or clear the
// signals of a thread that is still finishing.
struct PeriodicWorker::Run {
  explicit Run(ThreadIdent ident_) : ident(ident_) {}
  const ThreadIdent ident;
  Signal stop;
  Signal done;
};

PeriodicWorker::PeriodicWorker(std::string name, double interval, std::function<void()> tick)
    : PeriodicWorker(std::move(name), interval, std::move(tick), Options{}) {}

PeriodicWorker::PeriodicWorker(std::string name, double interval, std::function<void()> tick, Options options)
    : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
  shared_->interval = interval;
  shared_->tick = std::move(tick);
  shared_->clock = options.clock ? std::move(options.clock) : NowFn(monotonic_now);
  shared_->sleep = std::move(options.sleep);
  shared_->min_gap.store(options.min_gap);
}

PeriodicWorker::~PeriodicWorker() {
  stop();
  std::lock_guard lock(mutex_);
  if (run_) retire(thread_, run_->done);
}

const std::string& PeriodicWorker::name() const { return shared_->name; }
double PeriodicWorker::interval() const { return shared_->interval; }
double PeriodicWorker::min_gap() const { return shared_->min_gap.load(); }
void PeriodicWorker::set_min_gap(double seconds) { shared_->min_gap.store(seconds); }

bool PeriodicWorker::is_running() const {
  std::lock_guard lock(mutex_);
  return run_ && !run_->done.is_set() && !run_->stop.is_set();
}

void PeriodicWorker::start() {
  std::lock_guard lock(mutex_);
  if (run_ && !run_->done.is_set() && !run_->stop.is_set()) throw StateError(shared_->name + ": already running");
  if (run_) retire(thread_, run_->done);
  run_ = std::make_shared<Run>(detail::reserve_thread_ident());
  thread_ = std::thread(&PeriodicWorker::body, std::shared_ptr<const Shared>(shared_), run_);
}

bool PeriodicWorker::stop(Timeout timeout) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    run = run_;
  }
  if (!run) return true;
  run->stop.set();
  if (current_thread_ident() == run->ident) return true;
  if (!run->done.wait(timeout)) return false;
  std::lock_guard lock(mutex_);
  if (run_ == run) retire(thread_, run->done);
  return true;
}

std::string PeriodicWorker::text() const {
  return fmt::format("PeriodicWorker('{}', {:.0f} ms, {})", shared_->name, shared_->interval * 1000.0,
                     is_running() ? "running" : "stopped");
}

void PeriodicWorker::body(std::shared_ptr<const Shared> shared, std::shared_ptr<Run> run) {
  detail::adopt_thread_ident(run->ident);
  platform::set_current_thread_name(shared->name);
  detail::AtScopeExit ended([&run] { run->done.set(); });
  // True when a stop was asked for.
  const auto pause = [&](double seconds) {
    if (!shared->sleep) {
      run->stop.wait(seconds);
      return run->stop.is_set();
    }
    if (run->stop.is_set()) return true;
    shared->sleep(seconds);
    return run->stop.is_set();
  };
  try {
    if (pause(shared->interval)) return;
    for (;;) {
      const double started = shared->clock();
      shared->tick();
      const double elapsed = shared->clock() - started;
      if (pause(std::max(shared->min_gap.load(), shared->interval - elapsed))) return;
    }
  } catch (...) {
    log_tick_failure(shared->name, std::current_exception());
  }
}

struct NudgedWorker::Shared {
  std::string name;
  std::function<void()> job;
};

struct NudgedWorker::Run {
  explicit Run(ThreadIdent ident_) : ident(ident_) {}
  const ThreadIdent ident;
  Signal wanted;
  std::atomic<bool> stopping{false};
  Signal done;
};

NudgedWorker::NudgedWorker(std::string name, std::function<void()> job) : shared_(std::make_shared<Shared>()) {
  shared_->name = std::move(name);
  shared_->job = std::move(job);
}

NudgedWorker::~NudgedWorker() {
  stop();
  std::lock_guard lock(mutex_);
  if (run_) retire(thread_, run_->done);
}

const std::string& NudgedWorker::name() const { return shared_->name; }

bool NudgedWorker::is_running() const {
  std::lock_guard lock(mutex_);
  return run_ && !run_->done.is_set() && !run_->stopping.load();
}

void NudgedWorker::start() {
  std::lock_guard lock(mutex_);
  if (run_ && !run_->done.is_set() && !run_->stopping.load()) return;
  if (run_) retire(thread_, run_->done);
  run_ = std::make_shared<Run>(detail::reserve_thread_ident());
  thread_ = std::thread(&NudgedWorker::body, std::shared_ptr<const Shared>(shared_), run_);
}

void NudgedWorker::nudge() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    run = run_;
  }
  if (run) run->wanted.set();
}

bool NudgedWorker::stop(Timeout timeout) {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    run = run_;
  }
  if (!run) return true;
  run->stopping.store(true);  // before the wake-up, so the woken worker sees it
  run->wanted.set();
  if (current_thread_ident() == run->ident) return true;
  if (!run->done.wait(timeout)) return false;
  std::lock_guard lock(mutex_);
  if (run_ == run) retire(thread_, run->done);
  return true;
}

std::string NudgedWorker::text() const {
  return fmt::format("NudgedWorker('{}', {})", shared_->name, is_running() ? "running" : "stopped");
}

void NudgedWorker::body(std::shared_ptr<const Shared> shared, std::shared_ptr<Run> run) {
  detail::adopt_thread_ident(run->ident);
  platform::set_current_thread_name(shared->name);
  detail::AtScopeExit ended([&run] { run->done.set(); });
  try {
    for (;;) {
      run->wanted.wait();
      if (run->stopping.load()) return;
      run->wanted.clear();
      // A stop that came between the test above and the clear must not be lost.
      if (run->stopping.load()) return;
      shared->job();
    }
  } catch (...) {
    log_tick_failure(shared->name, std::current_exception());
  }
}

// ---------------------------------------------------------------- CallbackPump

struct CallbackPump::State {
  std::string name;
  std::atomic<bool> closed{false};
  std::atomic<ThreadIdent> ident{0};
  std::mutex mutex;
  std::condition_variable items_changed;
  // nullopt is the stop marker.
  std::deque<std::optional<std::function<void()>>> items;
  Signal done;
};

CallbackPump::CallbackPump(std::string name) : state_(std::make_shared<State>()) { state_->name = std::move(name); }

CallbackPump::~CallbackPump() { close(); }

const std::string& CallbackPump::name() const { return state_->name; }
bool CallbackPump::is_closed() const { return state_->closed.load(); }

std::optional<ThreadIdent> CallbackPump::thread_ident() const {
  const ThreadIdent ident = state_->ident.load();
  if (ident == 0) return std::nullopt;
  return ident;
}

void CallbackPump::start() {
  std::lock_guard lock(mutex_);
  if (state_->closed.load()) throw StateError(state_->name + ": the pump is closed");
  if (thread_.joinable()) return;
  const ThreadIdent ident = detail::reserve_thread_ident();
  state_->ident.store(ident);
  thread_ = std::thread(&CallbackPump::body, state_, ident);
}

void CallbackPump::post(std::function<void()> fn) {
  if (state_->closed.load()) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->items.emplace_back(std::move(fn));
  }
  state_->items_changed.notify_one();
}

bool CallbackPump::close(Timeout timeout) {
  if (state_->closed.exchange(true)) return true;
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    thread = std::move(thread_);
    state_->ident.store(0);
  }
  if (!thread.joinable()) return true;
  {
    std::lock_guard lock(state_->mutex);
    state_->items.emplace_back(std::nullopt);
  }
  state_->items_changed.notify_one();
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // a callback closing its own pump: the pump ends after it returns
    return true;
  }
  if (state_->done.wait(timeout)) {
    thread.join();
    return true;
  }
  thread.detach();  // still in a slow callback; it ends by itself, owning its state
  return false;
}

std::string CallbackPump::text() const {
  return fmt::format("CallbackPump({}, {})", state_->name, is_closed() ? "closed" : "open");
}

void CallbackPump::body(std::shared_ptr<State> state, ThreadIdent ident) {
  detail::adopt_thread_ident(ident);
  platform::set_current_thread_name("daderuvid-" + state->name + "-pump");
  for (;;) {
    std::optional<std::function<void()>> item;
    {
      std::unique_lock lock(state->mutex);
      state->items_changed.wait(lock, [&] { return !state->items.empty(); });
      item = std::move(state->items.front());
      state->items.pop_front();
    }
    if (!item || state->closed.load()) break;
    try {
      (*item)();
    } catch (...) {
      detail::log_callback_error(state->name, std::current_exception());
    }
  }
  // Callbacks still queued are discarded, not run; their captures go now.
  std::deque<std::optional<std::function<void()>>> discarded;
  {
    std::lock_guard lock(state->mutex);
    discarded.swap(state->items);
  }
  discarded.clear();
  state->done.set();
}

// ---------------------------------------------------------------- LoopThread

namespace detail {

std::mutex& post_fence() {
  static std::mutex fence;
  return fence;
}

struct LoopState {
  explicit LoopState(std::string name_) : name(std::move(name_)) {}

  const std::string name;
  std::atomic<bool> stopped{false};
  std::atomic<ThreadIdent> ident{0};
  Signal ready;  // the loop made its first pass
  Signal done;   // the thread's body has ended

  std::mutex mutex;  // guards everything below; never held while running a task
  QObject* context = nullptr;
  bool closed = false;
  bool draining = false;
  std::unordered_map<TaskCore*, std::shared_ptr<TaskCore>> tasks;  // submitted, not settled

  // Schedules `fn` on the loop thread; false when the loop is closed.
  bool post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    return post_locked(std::move(fn));
  }

  bool post_locked(std::function<void()> fn) {
    if (closed || context == nullptr) return false;
    // The fence is held while Qt builds the queued call and taken again on the loop
    // thread before the call reads anything it carries: Qt's own queue already orders
    // the two, but its locks are invisible to ThreadSanitizer, ours are not.
    std::lock_guard fence(post_fence());
    // No failure may escape into Qt's event loop.
    QMetaObject::invokeMethod(
        context,
        [this, fn = std::move(fn)] {
          { std::lock_guard ordered(post_fence()); }
          try {
            fn();
          } catch (...) {
            log_loop_error(name, "", std::current_exception());
          }
        },
        Qt::QueuedConnection);
    return true;
  }

  void forget(TaskCore* task) {
    std::shared_ptr<TaskCore> gone;
    std::lock_guard lock(mutex);
    const auto it = tasks.find(task);
    if (it == tasks.end()) return;
    gone = std::move(it->second);
    tasks.erase(it);
    // A drain sleeps in the event loop until something happens; wake it.
    if (draining) post_locked([] {});
  }
};

bool TaskCore::is_settled() const {
  std::lock_guard lock(mutex_);
  return settled_;
}

bool TaskCore::cancel_requested() const {
  std::lock_guard lock(mutex_);
  return cancel_requested_;
}

void TaskCore::set_cancel_hook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  if (!settled_) cancel_hook_ = std::move(hook);
}

void TaskCore::set_on_settled(std::function<void(Outcome, const std::exception_ptr&)> report) {
  std::lock_guard lock(mutex_);
  on_settled_ = std::move(report);
}

void TaskCore::mark_submitted() { std::lock_guard lock(mutex_); }

void TaskCore::start_on_loop() {
  {
    std::lock_guard lock(mutex_);
    if (settled_ || started_) return;
    started_ = true;
  }
  // A body that throws fails its task. The failure leaves the handler before the task
  // is settled: once the waiter holds the exception, this thread lets go of it only
  // through exception_ptrs, whose last release ThreadSanitizer is told is ordered
  // (.ci/tsan.supp); a release at the end of a catch could not be told apart.
  std::exception_ptr failure;
  try {
    begin();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) fail(std::move(failure));
}

void TaskCore::cancel_on_loop() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (settled_) return;
    cancel_requested_ = true;
    if (started_) hook = cancel_hook_;
  }
  if (hook) {
    hook();  // the hook decides; a task may also ignore the request
  } else {
    fail(std::make_exception_ptr(CancelledError()));
  }
}

bool TaskCore::settle(Outcome outcome, const std::exception_ptr& failure, const std::function<void()>& fill) {
  std::function<void()> hook;
  std::function<void(Outcome, const std::exception_ptr&)> report;
  {
    std::lock_guard lock(mutex_);
    if (settled_) return false;
    settled_ = true;
    hook = std::move(cancel_hook_);  // the hook may hold a completer: break the cycle
    report = std::move(on_settled_);
  }
  fill();
  if (auto loop = loop_.lock()) loop->forget(this);
  if (report) report(outcome, failure);
  return true;
}

namespace {

class LoopQThread final : public QThread {
 public:
  LoopQThread(std::shared_ptr<LoopState> state, ThreadIdent ident) : state_(std::move(state)), ident_(ident) {}

 protected:
  void run() override {
    adopt_thread_ident(ident_);
    platform::set_current_thread_name(state_->name);
    state_->post([state = state_.get()] { state->ready.set(); });
    exec();
    drain();
    state_->done.set();
  }

 private:
  // Cancels every task that is not settled (also those not started yet) and runs
  // the loop until all have ended; then closes the loop to new work.
  void drain() {
    std::unordered_set<TaskCore*> asked;
    for (;;) {
      std::vector<std::shared_ptr<TaskCore>> pending;
      QObject* context = nullptr;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->tasks.empty()) {
          state_->closed = true;
          state_->draining = false;
          context = state_->context;
          state_->context = nullptr;
        } else {
          state_->draining = true;
          for (auto& [key, task] : state_->tasks) {
            if (asked.insert(key).second) pending.push_back(task);
          }
        }
      }
      if (context != nullptr) {
        delete context;  // on its own thread; work still queued for it is discarded
        return;
      }
      for (auto& task : pending) {
        try {
          task->cancel_on_loop();
        } catch (...) {
          log_loop_error(state_->name, "", std::current_exception());
        }
      }
      bool remaining = false;
      {
        std::lock_guard lock(state_->mutex);
        remaining = !state_->tasks.empty();
      }
      if (remaining) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  std::shared_ptr<LoopState> state_;
  const ThreadIdent ident_;
};

}  // namespace
}  // namespace detail

LoopThread::LoopThread(std::string name) : state_(std::make_shared<detail::LoopState>(std::move(name))) {}

LoopThread::~LoopThread() {
  stop();
  std::lock_guard lock(lock_);
  if (!thread_) return;
  const bool on_loop_thread = current_thread_ident() == state_->ident.load();
  // An earlier stop may have given up while the thread was still draining.
  if (!on_loop_thread) state_->done.wait(LOOP_START_GRACE);
  if (state_->done.is_set() && !on_loop_thread) {
    thread_->wait();
    thread_.reset();
  } else {
    // The thread is still draining (a task ignores its cancellation) or this is the
    // loop thread itself: the thread object must outlive the thread, so it is let go.
    (void)thread_.release();
  }
}

const std::string& LoopThread::name() const { return state_->name; }

bool LoopThread::is_running() const {
  return !state_->stopped.load() && state_->ident.load() != 0 && !state_->done.is_set();
}

std::optional<ThreadIdent> LoopThread::thread_ident() const {
  const ThreadIdent ident = state_->ident.load();
  if (ident == 0) return std::nullopt;
  return ident;
}

void LoopThread::start() {
  {
    std::lock_guard lock(lock_);
    if (state_->stopped.load()) throw StateError(state_->name + ": stopped, and cannot be restarted");
    if (thread_) return;
    if (QCoreApplication::instance() == nullptr) {
      throw StateError(state_->name +
                       ": the event loop needs a QCoreApplication; create one before using the loop thread");
    }
    const ThreadIdent ident = detail::reserve_thread_ident();
    auto thread = std::make_unique<detail::LoopQThread>(state_, ident);
    thread->setObjectName(QString::fromStdString(state_->name));
    auto* context = new QObject;
    context->moveToThread(thread.get());
    {
      std::lock_guard state_lock(state_->mutex);
      state_->context = context;
    }
    state_->ready.clear();
    state_->ident.store(ident);
    thread->start();
    thread_ = std::move(thread);
  }
  if (!state_->ready.wait(LOOP_START_GRACE)) log_loop_would_not_start(state_->name, LOOP_START_GRACE);
}

bool LoopThread::stop(Timeout timeout) {
  {
    std::lock_guard lock(lock_);
    if (state_->stopped.exchange(true)) return true;
    if (!thread_) return true;
  }
  state_->post([] { QThread::currentThread()->quit(); });  // refused when already closed
  if (current_thread_ident() == state_->ident.load()) return true;
  return state_->done.wait(timeout);
}

QObject* LoopThread::context() {
  start();
  std::lock_guard lock(state_->mutex);
  if (state_->context == nullptr) {
    throw StateError(state_->name + (state_->closed ? ": the loop is closed" : ": the loop did not start"));
  }
  return state_->context;
}

void LoopThread::call(std::function<void()> fn) {
  if (!is_running()) return;
  state_->post([name = state_->name, fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      detail::log_callback_error(name, std::current_exception());
    }
  });
}

std::string LoopThread::text() const {
  const char* state = is_running() ? "running" : state_->stopped.load() ? "stopped" : "idle";
  return fmt::format("LoopThread('{}', {})", state_->name, state);
}

void LoopThread::refuse_if_stopped() const {
  if (state_->stopped.load()) throw StateError(state_->name + ": the loop is stopped");
}

void LoopThread::refuse_if_unusable() const {
  refuse_if_stopped();
  if (current_thread_ident() == state_->ident.load()) {
    throw StateError(state_->name +
                     ": called from the loop's own thread; this would wait for itself. Await the coroutine "
                     "directly instead.");
  }
}

void LoopThread::attach_report(detail::TaskCore& core) const {
  core.set_on_settled([name = state_->name](detail::TaskCore::Outcome outcome, const std::exception_ptr& failure) {
    if (outcome == detail::TaskCore::Outcome::failure) log_posted_failure(name, failure);
  });
}

void LoopThread::submit(const std::shared_ptr<detail::TaskCore>& core) {
  start();
  core->mark_submitted();
  std::lock_guard lock(state_->mutex);
  if (state_->closed || state_->context == nullptr) {
    throw StateError(state_->name + ": the loop is closed");
  }
  state_->tasks.emplace(core.get(), core);
  state_->post_locked([core] { core->start_on_loop(); });
}

void LoopThread::post_cancel(const std::shared_ptr<detail::TaskCore>& core) {
  state_->post([core] { core->cancel_on_loop(); });
}

}  // namespace daderuvid
