#pragma once
// The device library's thread primitives: the fair command gate (FifoLock), one-shot
// reply slots, periodic and nudged worker threads, the callback pump and the
// event-loop thread on which the radio runs.
//
// Time-outs are seconds as std::optional<double>: none waits without limit, zero
// or less does not block. Threads made here own their state through shared
// pointers, so a stop that gives up waiting never frees memory under a live thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "daderuvid/failures.h"
#include "daderuvid/timebase.h"

class QObject;
class QThread;

namespace daderuvid {

// Seconds; none waits without limit, zero or less does not block.
using Timeout = std::optional<double>;

// ---------------------------------------------------------------- thread identity

// The integer that identifies a thread. Every thread gets its own number on first
// use and keeps it for life; numbers are never reused, so equal identifiers mean
// the same thread. 0 is never an identifier.
using ThreadIdent = std::uint64_t;
ThreadIdent current_thread_ident();

namespace detail {

// Reserves an identifier for a thread that is about to be made, so that its creator
// knows it before the thread runs. The new thread's body calls adopt_thread_ident
// first thing.
ThreadIdent reserve_thread_ident();
void adopt_thread_ident(ThreadIdent ident);

// A deadline on the monotonic clock for a time-out; none for "no limit" (also for
// time-outs too large to be meant as one).
std::optional<std::chrono::steady_clock::time_point> deadline_after(Timeout timeout);

// Shortest text that reads back as the same number, with ".0" on whole numbers
// ("2.0", "0.5", "1e-05", "nan", "inf").
std::string seconds_text(double seconds);

// The text of a failure: what() of a standard exception, else "unknown error".
std::string failure_text(const std::exception_ptr& failure);

// Runs `fn` once when the scope ends.
template <class F>
class AtScopeExit {
 public:
  explicit AtScopeExit(F fn) : fn_(std::move(fn)) {}
  ~AtScopeExit() { fn_(); }
  AtScopeExit(const AtScopeExit&) = delete;
  AtScopeExit& operator=(const AtScopeExit&) = delete;

 private:
  F fn_;
};

// Stops overload resolution from taking a bool where seconds are meant.
template <class T>
concept Boolean = std::same_as<std::remove_cvref_t<T>, bool>;

}  // namespace detail

// ---------------------------------------------------------------- Signal

// A manual-reset event: set, clear, query, and wait with an optional time-out.
// Setting it wakes every waiter.
class Signal {
 public:
  void set();
  void clear();
  bool is_set() const;
  // Waits until the signal is set or the time-out passes; returns whether it is set.
  bool wait(Timeout timeout = std::nullopt) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

// ---------------------------------------------------------------- FifoLock

// A fair, non-re-entrant lock: waiters are served strictly in the order they asked,
// a request with `first` goes to the front of the queue, and a release hands the
// lock straight to the next waiter so no newcomer can slip in between.
class FifoLock {
 public:
  FifoLock() = default;
  FifoLock(const FifoLock&) = delete;
  FifoLock& operator=(const FifoLock&) = delete;

  // True when the calling thread now holds the lock, false when the time-out ran out.
  // Throws StateError when the calling thread already holds it.
  bool acquire(Timeout timeout = std::nullopt, bool first = false);
  // A lone bool would silently become a time-out of 0 or 1 s.
  template <detail::Boolean B>
  bool acquire(B) = delete;

  // Gives the lock to the front waiter, or frees it. Any thread may release a held
  // lock. Throws StateError when the lock is not held.
  void release();

  bool is_held() const;
  std::size_t waiting() const;
  std::optional<ThreadIdent> owner() const;

  // FifoLock(free, 0 waiting) / FifoLock(held by 7, 2 waiting)
  std::string text() const;

  // Scoped use: acquires without a time limit and releases when the scope ends,
  // whichever way it ends.
  class Guard {
   public:
    explicit Guard(FifoLock& lock) : lock_(lock) { lock_.acquire(); }
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    FifoLock& lock() const { return lock_; }

   private:
    FifoLock& lock_;
  };

 private:
  struct Ticket {
    ThreadIdent ident;
    bool granted = false;
    std::condition_variable wake;
  };

  void release_locked();
  void withdraw(Ticket& ticket);

  mutable std::mutex mutex_;
  std::deque<Ticket*> waiters_;
  bool held_ = false;
  std::optional<ThreadIdent> owner_;
};

// ---------------------------------------------------------------- ReplySlot

namespace detail {
[[noreturn]] void throw_no_answer(Timeout timeout);
std::string reply_slot_text(std::int64_t seq, bool settled);
}  // namespace detail

// Carries one answer from the thread that receives it to the thread that waits for
// it. The first delivery, a value or a failure, settles the slot for good.
template <class T>
class ReplySlot {
 public:
  explicit ReplySlot(std::int64_t seq_ = 0) : seq(seq_) {}
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;

  // True when this delivery settled the slot; false (and dropped) when it already was.
  bool set_result(T value) {
    {
      std::lock_guard lock(mutex_);
      if (settled_) return false;
      value_.emplace(std::move(value));
      settled_ = true;
    }
    settled_changed_.notify_all();
    return true;
  }

  bool set_exception(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (settled_) return false;
      error_ = std::move(error);
      settled_ = true;
    }
    settled_changed_.notify_all();
    return true;
  }

  // Waits for the answer; rethrows a delivered failure (the same object every time),
  // throws TimeoutError "no answer within <timeout> s" when none came in time.
  T result(Timeout timeout = std::nullopt) const {
    if (!wait(timeout)) detail::throw_no_answer(timeout);
    std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    return *value_;
  }

  bool is_settled() const { return settled_.load(); }
  // Waits at most `timeout` for the slot to be settled; tells whether it is.
  bool wait(Timeout timeout) const {
    const auto deadline = detail::deadline_after(timeout);
    std::unique_lock lock(mutex_);
    const auto settled = [this] { return settled_.load(); };
    if (!deadline) {
      settled_changed_.wait(lock, settled);
      return true;
    }
    return settled_changed_.wait_until(lock, *deadline, settled);
  }

  // ReplySlot(seq=3, waiting) / ReplySlot(seq=3, settled)
  std::string text() const { return detail::reply_slot_text(seq, settled_.load()); }

  const std::int64_t seq;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_changed_;
  std::atomic<bool> settled_{false};
  std::optional<T> value_;
  std::exception_ptr error_;
};

// ---------------------------------------------------------------- workers

// The default least pause between the end of one tick and the start of the next.
inline constexpr double MIN_TICK_GAP = 0.005;

// Calls a tick on its own thread about once per interval until stopped. The first
// tick comes one interval after start; the pause is measured from the end of a tick
// and is never shorter than min_gap; missed periods are not made up. A tick that
// throws is logged and ends the thread.
class PeriodicWorker {
 public:
  struct Options {
    // Seconds on a monotonic clock; empty: monotonic_now.
    NowFn clock = {};
    // How the worker pauses; empty: an interruptible wait that a stop ends at once.
    SleepFn sleep = {};
    double min_gap = MIN_TICK_GAP;
  };

  PeriodicWorker(std::string name, double interval, std::function<void()> tick);
  PeriodicWorker(std::string name, double interval, std::function<void()> tick, Options options);
  ~PeriodicWorker();
  PeriodicWorker(const PeriodicWorker&) = delete;
  PeriodicWorker& operator=(const PeriodicWorker&) = delete;

  const std::string& name() const;
  double interval() const;
  double min_gap() const;
  void set_min_gap(double seconds);

  // A thread exists, is alive, and no stop was asked for since the last start.
  bool is_running() const;
  // Throws StateError "<name>: already running" while running.
  void start();
  // Asks the thread to stop and waits for it at most `timeout`. True when it has
  // ended, when there was none, or when called from the worker's own thread.
  bool stop(Timeout timeout = 2.0);

  // PeriodicWorker('status:A1', 250 ms, running)
  std::string text() const;

 private:
  struct Shared;
  struct Run;
  static void body(std::shared_ptr<const Shared> shared, std::shared_ptr<Run> run);

  std::shared_ptr<Shared> shared_;
  mutable std::mutex mutex_;  // guards run_ and thread_ for a few steps only
  std::shared_ptr<Run> run_;
  std::thread thread_;
};

// Runs a job on its own thread once per nudge; nudges that arrive while the job is
// pending or running coalesce into one more run. A job that throws is logged and
// ends the thread.
class NudgedWorker {
 public:
  NudgedWorker(std::string name, std::function<void()> job);
  ~NudgedWorker();
  NudgedWorker(const NudgedWorker&) = delete;
  NudgedWorker& operator=(const NudgedWorker&) = delete;

  const std::string& name() const;
  bool is_running() const;
  // Does nothing while running; otherwise starts a new thread. A nudge given while
  // the worker was not running is forgotten.
  void start();
  // Never blocks; any thread.
  void nudge();
  // A stop wins over pending nudges: the running job finishes, no further one starts.
  bool stop(Timeout timeout = 2.0);

  // NudgedWorker('drive-position:A1', stopped)
  std::string text() const;

 private:
  struct Shared;
  struct Run;
  static void body(std::shared_ptr<const Shared> shared, std::shared_ptr<Run> run);

  std::shared_ptr<Shared> shared_;
  mutable std::mutex mutex_;
  std::shared_ptr<Run> run_;
  std::thread thread_;
};

// ---------------------------------------------------------------- CallbackPump

// Runs posted callbacks one at a time, in posting order, on a thread of its own
// named "daderuvid-<name>-pump". A callback that throws is logged and the pump goes
// on. Closing is final.
class CallbackPump {
 public:
  explicit CallbackPump(std::string name = "ble");
  ~CallbackPump();
  CallbackPump(const CallbackPump&) = delete;
  CallbackPump& operator=(const CallbackPump&) = delete;

  const std::string& name() const;
  bool is_closed() const;
  // The pump thread's identifier; none before start and after close.
  std::optional<ThreadIdent> thread_ident() const;

  // Throws StateError "<name>: the pump is closed" once closed; does nothing when
  // the thread already exists.
  void start();
  // Queues the callback; never blocks. Dropped without a word once closed.
  void post(std::function<void()> fn);
  // Stops the pump: callbacks still queued never run, the running one completes.
  // True when the thread has ended, when there was none, when called from the pump's
  // own thread, or when the pump was closed before.
  bool close(Timeout timeout = 2.0);

  // CallbackPump(ble, open)
  std::string text() const;

 private:
  struct State;
  static void body(std::shared_ptr<State> state, ThreadIdent ident);

  std::shared_ptr<State> state_;
  mutable std::mutex mutex_;  // guards thread_
  std::thread thread_;
};

namespace detail {
// "<name>: a callback raised: <text>", shared by the pump and the loop thread.
void log_callback_error(const std::string& name, const std::exception_ptr& failure);
}  // namespace detail

// ---------------------------------------------------------------- LoopThread

// The failure with which a task cancelled on the event loop ends its waiter.
class CancelledError : public std::runtime_error {
 public:
  CancelledError() : std::runtime_error("the task was cancelled") {}
};

// The seconds that start() waits for the loop to come up.
inline constexpr double LOOP_START_GRACE = 5.0;

namespace detail {

struct LoopState;

// The bookkeeping of one task on the loop, shared by its completer, its waiter and
// the loop (which cancels whatever is unsettled when it stops).
class TaskCore : public std::enable_shared_from_this<TaskCore> {
 public:
  enum class Outcome { value, failure, cancelled };
  virtual ~TaskCore() = default;

  bool is_settled() const;
  bool cancel_requested() const;
  void set_cancel_hook(std::function<void()> hook);

  // On the loop thread: starts the task unless it was settled (cancelled) before.
  void start_on_loop();
  // On the loop thread: asks the task to stop. Without a hook the task ends
  // cancelled at once; with one, the hook decides (it may also ignore the request).
  void cancel_on_loop();

  // Runs `report` once the task is settled, on the settling thread.
  void set_on_settled(std::function<void(Outcome, const std::exception_ptr&)> report);

 protected:
  explicit TaskCore(std::weak_ptr<LoopState> loop) : loop_(std::move(loop)) {}
  // Settles once; `fill` writes the payload and runs only for the winning delivery.
  bool settle(Outcome outcome, const std::exception_ptr& failure, const std::function<void()>& fill);
  virtual void begin() = 0;  // runs the task body (on the loop thread)
  virtual bool fail(std::exception_ptr failure) = 0;

 public:
  // The submitting thread marks the task before handing it to the loop, so that the
  // loop thread's reads of the task are ordered after its construction.
  void mark_submitted();

 private:

  mutable std::mutex mutex_;
  bool settled_ = false;
  bool started_ = false;
  bool cancel_requested_ = false;
  std::function<void()> cancel_hook_;
  std::function<void(Outcome, const std::exception_ptr&)> on_settled_;
  std::weak_ptr<LoopState> loop_;
};

template <class T>
class TypedTask;

}  // namespace detail

// The handle a task gets to deliver its outcome. Copyable; any thread; the first
// delivery wins and later ones are ignored.
template <class T>
class Completer {
 public:
  template <class U = T>
    requires(!std::is_void_v<U>)
  bool set_value(U value) const {
    return task_->deliver_value(std::move(value));
  }
  template <class U = T>
    requires std::is_void_v<U>
  bool set_value() const {
    return task_->deliver_value();
  }
  bool set_exception(std::exception_ptr failure) const { return task_->deliver_failure(std::move(failure)); }
  bool set_cancelled() const { return task_->deliver_failure(std::make_exception_ptr(CancelledError())); }
  // The hook runs on the loop thread when the task is cancelled (a run that timed
  // out, or the loop stopping). It should end the task, typically with set_cancelled.
  void on_cancel(std::function<void()> hook) const { task_->set_cancel_hook(std::move(hook)); }
  bool cancel_requested() const { return task_->cancel_requested(); }

 private:
  template <class>
  friend class detail::TypedTask;
  explicit Completer(std::shared_ptr<detail::TypedTask<T>> task) : task_(std::move(task)) {}
  std::shared_ptr<detail::TypedTask<T>> task_;
};

// An asynchronous operation not yet started: it is called once, on the loop thread,
// with its completer, and delivers its outcome through it (at once or later).
template <class T>
using LoopTask = std::function<void(Completer<T>)>;

namespace detail {

template <class T>
class TypedTask final : public TaskCore {
 public:
  TypedTask(std::weak_ptr<LoopState> loop, LoopTask<T> body)
      : TaskCore(std::move(loop)), body_(std::move(body)), future_(promise_.get_future()) {}

  template <class... V>
  bool deliver_value(V&&... value) {
    return settle(Outcome::value, nullptr, [&] { promise_.set_value(std::forward<V>(value)...); });
  }
  bool deliver_failure(std::exception_ptr failure) {
    Outcome outcome = Outcome::failure;
    try {
      std::rethrow_exception(failure);
    } catch (const CancelledError&) {
      outcome = Outcome::cancelled;
    } catch (...) {
    }
    return settle(outcome, failure, [&] { promise_.set_exception(failure); });
  }
  std::future<T>& future() { return future_; }

 private:
  void begin() override {
    auto body = std::move(body_);
    body_ = nullptr;
    body(Completer<T>(std::static_pointer_cast<TypedTask<T>>(shared_from_this())));
  }
  bool fail(std::exception_ptr failure) override { return deliver_failure(std::move(failure)); }

  LoopTask<T> body_;  // touched on the loop thread only
  std::promise<T> promise_;
  std::future<T> future_;
};

}  // namespace detail

// Runs a Qt event loop on a QThread of its own, with a context object living on it,
// and lets any thread hand work to it: `run` waits for a task's result, `post` hands
// a task over without waiting, `call` runs a plain function there. Started once and
// stopped once; a stopped instance cannot be started again. Needs a
// QCoreApplication: without one, start refuses with a StateError instead of hanging.
struct RunOptions {
  // On a time-out, cancel the task (true) or let it run on and drop its result.
  bool cancel_on_timeout = true;
  // Where the time-out is counted: the task is looked at, and the clock paused
  // RUN_POLL at most, until it is done or the clock reaches the deadline. Null:
  // a wait on the monotonic clock that the task's end cuts short.
  const Timebase* clock = nullptr;
};

// The longest pause between two looks at a task whose run is timed by a clock.
inline constexpr double RUN_POLL = 0.02;

class LoopThread {
 public:
  explicit LoopThread(std::string name = "daderuvid-loop");
  // Stops the loop (waiting up to 5 s) if the owner has not.
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  const std::string& name() const;
  // Not stopped, started, and the thread is alive.
  bool is_running() const;
  // None before the first start; afterwards the loop thread's, also once it ended.
  std::optional<ThreadIdent> thread_ident() const;

  // Starts the instance if needed and returns the object living on the loop
  // thread (a parent or target for Qt objects that belong there).
  QObject* context();

  // Returns at once when already started. Throws StateError when stopped or when no
  // QCoreApplication exists. Waits up to LOOP_START_GRACE for the loop to come up.
  void start();
  // Cancels every unsettled task, drains, and ends the thread. True when the thread
  // has ended, never ran, when called from the loop thread, or on a second call.
  bool stop(Timeout timeout = LOOP_START_GRACE);

  // Runs the task and waits for its result; a failure of the task is rethrown, a
  // task cancelled on the loop throws CancelledError, a time-out throws TimeoutError
  // (and cancels the task unless told otherwise). Refused on the loop's own thread.
  template <class T>
  T run(LoopTask<T> task, Timeout timeout = std::nullopt, RunOptions options = {}) {
    refuse_if_unusable();
    auto core = submit_typed(std::move(task));
    auto& future = core->future();
    const auto gave_up = [&] {
      if (options.cancel_on_timeout) post_cancel(core);
      throw TimeoutError("");
    };
    if (options.clock && timeout) {
      const double deadline = options.clock->now() + *timeout;
      while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const double left = deadline - options.clock->now();
        if (!(left > 0.0)) gave_up();
        options.clock->sleep(std::min(left, RUN_POLL));
      }
      return future.get();
    }
    const auto deadline = detail::deadline_after(timeout);
    if (deadline && future.wait_until(*deadline) != std::future_status::ready) gave_up();
    return future.get();
  }

  // Submits the task without waiting; a failure is logged. Allowed on the loop thread.
  template <class T>
  void post(LoopTask<T> task) {
    refuse_if_stopped();
    submit_typed(std::move(task), /*report=*/true);
  }

  // Runs `fn` on the loop thread if the loop is running; otherwise drops it. A
  // failure is logged and the loop goes on. Never throws.
  void call(std::function<void()> fn);

  // LoopThread('daderuvid-ble', running)
  std::string text() const;

 private:
  template <class T>
  std::shared_ptr<detail::TypedTask<T>> submit_typed(LoopTask<T> task, bool report = false) {
    auto core = std::make_shared<detail::TypedTask<T>>(state_, std::move(task));
    if (report) attach_report(*core);
    submit(core);
    return core;
  }
  void refuse_if_stopped() const;
  void refuse_if_unusable() const;
  void attach_report(detail::TaskCore& core) const;
  void submit(const std::shared_ptr<detail::TaskCore>& core);
  void post_cancel(const std::shared_ptr<detail::TaskCore>& core);

  std::shared_ptr<detail::LoopState> state_;
  std::mutex lock_;  // guards the start and stop transitions
  std::unique_ptr<QThread> thread_;
};

}  // namespace daderuvid
