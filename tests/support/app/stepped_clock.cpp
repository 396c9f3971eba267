/*
 * Runs a virtual time that stands still while any thread taking part is running. A thread that
 * waits registers a waiter and counts itself out; when none is left running, the thread that
 * notices this wakes the next waiter, moving time to its deadline if nothing is due. Core holds
 * all the state under one mutex, and membership handles keep it alive. A watchdog thread aborts
 * the process when nothing has moved for too long in real time. Once closed, the clock goes on
 * from its last time at real speed.
 */
#include "tests/support/app/stepped_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "app/core/errors.h"
#include "daderuvid/concurrency.h"

namespace pivotta::testing {

namespace {

// Marks a wait without a limit. It is never due, and the search for the next deadline skips it.
constexpr double NONE = std::numeric_limits<double>::infinity();
// How often a waiter on a signal looks at it while another thread runs.
constexpr auto SIGNAL_POLL = std::chrono::milliseconds(2);
// How often the watchdog looks.
constexpr auto WATCH_EVERY = std::chrono::milliseconds(100);

// Only differences between two readings are used, and a steady clock keeps these right when the
// system time is changed.
double real_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct SteppedClock::Core : std::enable_shared_from_this<SteppedClock::Core> {
  struct Member;
  // Lives on the stack of the waiting thread, inside wait(), which must take it out of waiters
  // before returning. seq is the order of arrival and settles ties.
  struct Waiter {
    std::uint64_t seq = 0;
    double deadline = NONE;
    const daderuvid::Signal* signal = nullptr;
    Member* member = nullptr;
    bool ready = false;
    std::condition_variable cv;
  };
  // Counts as running from the moment it is added, even before its thread has adopted it, so time
  // cannot pass by a thread that is still starting.
  struct Member {
    std::uint64_t id = 0;
    std::string name;
    std::thread::id thread;
    bool adopted = false;
    bool running = true;
    Waiter* waiting = nullptr;
  };

  explicit Core(const Options& o) : options(o), now(o.start), wall_offset(o.wall_start - o.start) {}

  const Options options;
  mutable std::mutex mutex;  // guards what follows
  double now;
  const double wall_offset;
  std::uint64_t next_seq = 0;
  std::uint64_t next_id = 0;
  // A list, because waiters keep pointers to members and these must survive other members coming
  // and going.
  std::list<Member> members;
  std::vector<Waiter*> waiters;
  // Until the clock closes, this equals the number of members whose running flag is set. Time may
  // move only at 0.
  std::size_t running = 0;
  bool closed = false;
  double closed_virtual = 0.0;
  double closed_real = 0.0;
  // Raised whenever something happens; the watchdog only checks whether it has changed.
  std::uint64_t progress = 0;
  std::uint64_t jumps = 0;
  std::shared_ptr<const std::function<void(double)>> hook;
  bool hooking = false;  // the hook runs (the lock let go): nobody else steps
  std::condition_variable dog_cv;
  std::thread dog;

  // Closed at virtual time 50, the clock shows 53 three real seconds later, so it does not jump at
  // closing.
  double now_locked() const { return closed ? closed_virtual + (real_now() - closed_real) : now; }

  Member* member_here() {
    const std::thread::id here = std::this_thread::get_id();
    for (Member& m : members) {
      if (m.adopted && m.thread == here) return &m;
    }
    return nullptr;
  }

  // Counts the thread as running on its behalf, before it has really resumed. Otherwise another
  // thread could find nobody running and move time on in between.
  void wake(Waiter& w) {
    w.ready = true;
    if (w.member) {
      w.member->running = true;
      ++running;
    }
    ++progress;
    w.cv.notify_one();
  }

  // With every taking-part thread waiting: wakes the next waiter, moving time on
  // to it when none is due now; a woken thread that takes no part holds nothing
  // back, so the next one follows.
  void step_locked(std::unique_lock<std::mutex>& lock) {
    while (!closed && running == 0 && !hooking) {
      Waiter* pick = nullptr;
      for (Waiter* w : waiters) {
        // Already woken, but its thread has not yet removed it from the list.
        if (w->ready) continue;
        const bool due = w->deadline <= now || (w->signal && w->signal->is_set());
        if (due && (!pick || w->seq < pick->seq)) pick = w;
      }
      if (!pick) {
        for (Waiter* w : waiters) {
          if (w->ready || !std::isfinite(w->deadline)) continue;
          // With now at 10 and deadlines 12 and 11, time moves to 11 and only that waiter wakes;
          // the other stays until nobody runs again. Equal deadlines go by arrival, which keeps
          // the order repeatable.
          if (!pick || w->deadline < pick->deadline || (w->deadline == pick->deadline && w->seq < pick->seq)) pick = w;
        }
        if (!pick) return;  // everyone waits without a limit: the watchdog's case
        now = pick->deadline;
        ++jumps;
        if (hook) {
          // The lock is let go inside, so pick may be gone afterwards and must not be used; the
          // search starts afresh and finds it due if it still waits.
          run_hook(lock);
          // Look again: the hook may have set a signal someone waits on.
          continue;
        }
      }
      wake(*pick);
    }
  }

  // Calls the hook with the lock let go; whoever waits meanwhile leaves the
  // stepping to this thread.
  void run_hook(std::unique_lock<std::mutex>& lock) {
    // This copy keeps the function alive if on_advance() replaces it during the call.
    const auto call = hook;
    const double at = now;
    hooking = true;
    lock.unlock();
    try {
      (*call)(at);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "\nSteppedClock: the advance hook failed at %f: %s\n", at, e.what());
      std::fflush(stderr);
      // The hook runs on whichever thread happened to step. An exception leaving here would skip
      // the reset of hooking, and a waiter on the unwound stack would remain in the list.
      std::abort();
    } catch (...) {
      std::fprintf(stderr, "\nSteppedClock: the advance hook failed at %f\n", at);
      std::fflush(stderr);
      std::abort();
    }
    lock.lock();
    hooking = false;
    ++progress;
  }

  std::uint64_t add(const std::string& name) {
    std::lock_guard lock(mutex);
    const std::uint64_t id = next_id++;
    members.push_back(Member{.id = id, .name = name, .thread = {}});
    ++running;
    ++progress;
    return id;
  }

  void adopt(std::uint64_t id) {
    std::lock_guard lock(mutex);
    for (Member& m : members) {
      if (m.id != id) continue;
      m.thread = std::this_thread::get_id();
      m.adopted = true;
    }
    ++progress;
  }

  // If the leaving thread was the last one running, the others would wait for ever, so it steps
  // the clock for them before going. An unknown id does nothing.
  void remove(std::uint64_t id) {
    std::unique_lock lock(mutex);
    const auto it = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.id == id; });
    if (it == members.end()) return;
    if (it->running && running > 0) --running;
    members.erase(it);
    ++progress;
    step_locked(lock);
  }

  // Returns whether the signal is set, or true for a plain sleep. A signal already set, or a time
  // that is zero, negative or NaN, returns at once without moving the clock.
  bool wait(const daderuvid::Signal* signal, double seconds) {
    if (signal && signal->is_set()) return true;
    if (std::isnan(seconds) || seconds <= 0.0) return signal ? signal->is_set() : true;
    std::unique_lock lock(mutex);
    if (closed) {
      lock.unlock();
      return wait_real(signal, seconds);
    }
    Waiter w;
    w.seq = next_seq++;
    w.deadline = std::isinf(seconds) ? NONE : now + seconds;
    w.signal = signal;
    // Null for a thread that takes no part: it is woken in its turn but does not hold time back
    // while it runs.
    w.member = member_here();
    if (w.member) {
      w.member->running = false;
      w.member->waiting = &w;
      if (running > 0) --running;
    }
    waiters.push_back(&w);
    ++progress;
    // The last thread to wait does the stepping itself and may pick its own waiter; ready is then
    // set and the loop below is skipped.
    step_locked(lock);
    while (!w.ready && !closed) {
      // A sleeper is woken only through its condition variable. Setting a signal does not notify
      // that variable, so a waiter on a signal also polls, and wakes itself through wake() to keep
      // the running count right.
      if (!signal) {
        w.cv.wait(lock);
      } else if (w.cv.wait_for(lock, SIGNAL_POLL) == std::cv_status::timeout && !w.ready && signal->is_set()) {
        wake(w);
      }
    }
    std::erase(waiters, &w);
    if (w.member) w.member->waiting = nullptr;
    ++progress;
    if (!w.ready) {
      // Closed meanwhile: what is left of the wait passes in real time.
      const double left = w.deadline - closed_virtual;
      lock.unlock();
      return wait_real(signal, left);
    }
    return signal ? signal->is_set() : true;
  }

  // A sleep without a limit returns at once here, as nothing could end it; a wait for a signal
  // without a limit goes on until the signal is set.
  static bool wait_real(const daderuvid::Signal* signal, double seconds) {
    if (!signal) {
      if (seconds > 0.0 && std::isfinite(seconds)) daderuvid::thread_sleep(seconds);
      return true;
    }
    if (std::isinf(seconds)) return signal->wait(std::nullopt);
    return seconds > 0.0 ? signal->wait(seconds) : signal->is_set();
  }

  // Only the first call freezes the virtual time and wakes the waiters. The join comes after the
  // lock is let go, since the watchdog needs the mutex to see that it should end, and it is
  // skipped on the watchdog's own thread.
  void close() {
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      closed_virtual = now;
      closed_real = real_now();
      closed = true;
      for (Waiter* w : waiters) w->cv.notify_one();
      dog_cv.notify_all();
    }
    if (dog.joinable() && dog.get_id() != std::this_thread::get_id()) dog.join();
  }

  std::string describe_locked() const {
    std::string out = "stepped clock at " + std::to_string(now) + "; threads taking part:\n";
    for (const Member& m : members) {
      out += "  " + m.name + ": ";
      if (!m.adopted) {
        out += "started, not yet running\n";
      } else if (!m.waiting) {
        out += "running (blocked outside the clock, or never waiting on it)\n";
      } else {
        out += m.waiting->signal ? "waiting for a signal" : "sleeping";
        out += std::isfinite(m.waiting->deadline) ? " until " + std::to_string(m.waiting->deadline) : " without a limit";
        out += "\n";
      }
    }
    std::size_t outside = 0;
    for (const Waiter* w : waiters) outside += w->member ? 0 : 1;
    out += "  and " + std::to_string(outside) + " waiter(s) taking no part\n";
    return out;
  }

  void watch() {
    std::unique_lock lock(mutex);
    std::uint64_t seen = progress;
    double since = real_now();
    while (!closed) {
      dog_cv.wait_for(lock, WATCH_EVERY);
      if (closed) return;
      // The count starts again on any progress, and does not run while no thread takes part. A
      // member that stays busy outside the clock beyond the limit counts as a stall too.
      if (progress != seen || members.empty()) {
        seen = progress;
        since = real_now();
        continue;
      }
      if (real_now() - since < options.stall_limit) continue;
      const std::string text = describe_locked();
      std::fprintf(stderr, "\nSteppedClock: nothing has moved for %.1f s of real time, the test cannot go on.\n%s",
                   options.stall_limit, text.c_str());
      // Flushed by hand, because abort() need not write out what is still buffered.
      std::fflush(stderr);
      std::abort();
    }
  }
};

namespace {

// Ties one member to the life of a handle: destroying the handle removes the member and may step
// the clock. It shares the core, so this works after the SteppedClock itself is gone.
class Membership final : public ClockMember {
 public:
  Membership(std::shared_ptr<SteppedClock::Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
  ~Membership() override { core_->remove(id_); }
  Membership(const Membership&) = delete;
  Membership& operator=(const Membership&) = delete;

  void adopt() override { core_->adopt(id_); }
  std::shared_ptr<ClockMember> enlist(const std::string& name) override {
    {
      std::lock_guard lock(core_->mutex);
      if (core_->closed) return nullptr;
    }
    // Adds the new member on the calling thread, so it is counted before the thread it is meant
    // for runs.
    return std::make_shared<Membership>(core_, core_->add(name));
  }

 private:
  std::shared_ptr<SteppedClock::Core> core_;
  const std::uint64_t id_;
};

}  // namespace

std::shared_ptr<SteppedClock> SteppedClock::make(Options options) {
  // Written as a negation so that NaN is refused as well.
  if (!(options.stall_limit > 0.0)) throw ValueError("a stepped clock's stall limit must be a positive time");
  auto core = std::make_shared<Core>(options);
  // A plain pointer, so the watchdog does not keep the core alive. close() joins the thread, which
  // must happen before the core is destroyed.
  core->dog = std::thread([raw = core.get()] { raw->watch(); });
  return std::shared_ptr<SteppedClock>(new SteppedClock(std::move(core)));
}

SteppedClock::SteppedClock(std::shared_ptr<Core> core) : core_(std::move(core)) {}

SteppedClock::~SteppedClock() {
  core_->close();
}

double SteppedClock::now() const {
  std::lock_guard lock(core_->mutex);
  return core_->now_locked();
}

double SteppedClock::wall() const {
  std::lock_guard lock(core_->mutex);
  return core_->now_locked() + core_->wall_offset;
}

void SteppedClock::sleep(double seconds) const {
  core_->wait(nullptr, seconds);
}

bool SteppedClock::wait(const daderuvid::Signal& signal, double seconds) const {
  return core_->wait(&signal, seconds);
}

void SteppedClock::take_part(const std::string& name) const {
  {
    std::lock_guard lock(core_->mutex);
    // A second call on the same thread changes nothing. The lock ends with this block because
    // add() takes it again.
    if (core_->closed || core_->member_here()) return;
  }
  adopt_thread(std::make_shared<Membership>(core_, core_->add(name)));
}

void SteppedClock::leave() const {
  bool here = false;
  {
    std::lock_guard lock(core_->mutex);
    here = core_->member_here() != nullptr;
  }
  // Called only for a member of this clock, so a membership in another one is left alone, and
  // without the lock, which the membership's destructor takes.
  if (here) adopt_thread(nullptr);
}

// Checks at the start and after each step, the last one shortened to fit: 1.25 seconds in steps of
// 0.5 give checks at 0, 0.5, 1.0 and 1.25. The condition runs on the calling thread without the
// lock, so it may read the clock.
bool SteppedClock::until(const std::function<bool()>& done, double seconds, double step) const {
  const double limit = now() + seconds;
  for (;;) {
    if (done()) return true;
    const double left = limit - now();
    if (left <= 0.0) return done();
    sleep(std::min(step, left));
  }
}

void SteppedClock::on_advance(std::function<void(double now)> hook) const {
  std::lock_guard lock(core_->mutex);
  // An empty function removes the hook. A call already under way finishes with the old one.
  core_->hook = hook ? std::make_shared<const std::function<void(double)>>(std::move(hook)) : nullptr;
}

void SteppedClock::close() const {
  core_->close();
  leave();
}

std::vector<std::string> SteppedClock::members() const {
  std::lock_guard lock(core_->mutex);
  std::vector<std::string> out;
  for (const Core::Member& m : core_->members) out.push_back(m.name);
  return out;
}

// Counts moves of time, not wakes: two waiters with the same deadline make one jump.
std::uint64_t SteppedClock::jumps() const {
  std::lock_guard lock(core_->mutex);
  return core_->jumps;
}

}  // namespace pivotta::testing
