#pragma once
// The GUI thread of a window test on a SteppedClock: it takes part in the
// clock, turns the event loop and runs the scheduler's due calls, and between
// turns waits on the clock, in steps of `step` seconds at most, so the workers
// run and time moves on. Every signal of the objects it watches (the window's
// signal hub) wakes it at the instant a worker emits, so the window sees a
// worker's report before time moves on. GUI thread only.

#include <functional>
#include <memory>

#include <QObject>

#include "daderuvid/concurrency.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {

class GuiPace final : public QObject {
  Q_OBJECT

 public:
  GuiPace(std::shared_ptr<SteppedClock> clock, std::shared_ptr<ManualScheduler> scheduler, double step = 0.05);

  // Every signal of `hub` wakes the GUI thread (a direct connection: it runs on
  // the emitting thread, after the deliveries of the slots connected before it
  // are posted). A slot connected later (a page made after this call: most
  // tabs are made after the first paint or when first shown) has its delivery
  // posted after the wake: a wait for what such a page does looks at the page,
  // not at a count of the signal.
  void watch(const QObject& hub);
  // Turns until `done` holds or `seconds` of the clock have passed; whether it holds.
  bool until(const std::function<bool()>& done, double seconds = 120.0);
  // Lets `seconds` pass while the GUI thread keeps turning.
  void pass(double seconds);
  // One turn: the events posted so far, then the scheduler's due calls.
  void turn();

 public slots:
  void poke();

 private:
  std::shared_ptr<SteppedClock> clock_;
  std::shared_ptr<ManualScheduler> scheduler_;
  const double step_;
  daderuvid::Signal poked_;
};

}  // namespace pivotta::testing
