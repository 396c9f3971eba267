#pragma once
// The library's one time source: where a session, the rig set-up and pairing,
// wait_for_state, the unit records and the public groups read a monotonic time
// and pause between polls. A connected unit, its session and its groups share
// one record, so handing a unit a time base of your own (a virtual clock in
// tests, a time-warped one in a simulator) changes every one of those waits at
// once.
//
// The pattern of every user: a deadline is now() plus the time-out, taken once;
// the wait gives up at the latest when now() is no longer below it, and pauses
// through sleep() between its tests; a duration is the difference of two now()
// readings. A wait for an event another thread delivers (a session's reply) goes
// through wait(), which by default gives the event that many seconds of real
// time.

#include <functional>
#include <memory>

namespace daderuvid {

// Seconds on a monotonic clock with an arbitrary zero point.
using NowFn = std::function<double()>;
// Blocks the calling thread for about the given number of seconds.
using SleepFn = std::function<void(double)>;
// Blocks until an awaited event has happened or the given seconds of real time
// have passed; tells whether the event happened.
using BlockFn = std::function<bool(double)>;
// Gives an event at most the given seconds of the time base's own time, blocking
// through the BlockFn it is handed; tells whether the event happened.
using WaitFn = std::function<bool(double, const BlockFn&)>;

class Timebase {
 public:
  // Either operation, or both, replaced by name; an empty one keeps its default:
  //   Timebase({.now = clock, .sleep = pause})
  struct Options {
    NowFn now = {};      // default: the process's monotonic clock
    SleepFn sleep = {};  // default: the ordinary sleep of the calling thread
    WaitFn wait = {};    // default: the given seconds of real time
  };

  Timebase();
  explicit Timebase(Options options);

  // Seconds; only differences between two readings mean anything. The default
  // never goes back and does not follow changes of the time of day.
  double now() const { return now_(); }
  // Pauses the calling thread. The default returns at once for a duration that
  // is zero, negative or not a number.
  void sleep(double seconds) const { sleep_(seconds); }
  // Waits for an event through `block`. The default is block(seconds) itself.
  bool wait(double seconds, const BlockFn& block) const { return wait_ ? wait_(seconds, block) : block(seconds); }

 private:
  NowFn now_;
  SleepFn sleep_;
  WaitFn wait_;
};

// How holders keep a time base: shared, never changed once built.
using TimebaseRef = std::shared_ptr<const Timebase>;

// The given time base, or a new default one when there is none: what a holder
// built without one uses.
TimebaseRef timebase_or_default(TimebaseRef time);
// One default time base for the whole process, never destroyed: what a wait
// that borrows a time base for its length only uses when it was given none.
const Timebase& default_timebase();

// The two default operations on their own.
double monotonic_now();
void thread_sleep(double seconds);

}  // namespace daderuvid
