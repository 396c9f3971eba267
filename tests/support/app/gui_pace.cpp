/*
 * Turns the Qt event loop and a manual scheduler against a stepped clock: until() alternates one
 * turn with one wait, and pass() is until() with a time as its condition. A watched object's
 * signals run poke() on the emitting thread, which ends the wait early.
 */
#include "tests/support/app/gui_pace.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMetaMethod>

namespace pivotta::testing {

GuiPace::GuiPace(std::shared_ptr<SteppedClock> clock, std::shared_ptr<ManualScheduler> scheduler, double step)
    : clock_(std::move(clock)), scheduler_(std::move(scheduler)), step_(step) {
  clock_->take_part("GUI");
}

void GuiPace::watch(const QObject& hub) {
  const QMetaObject* meta = hub.metaObject();
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("poke()"));
  // Starting after QObject's own methods leaves out destroyed and objectNameChanged.
  for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
    const QMetaMethod m = meta->method(i);
    if (m.methodType() == QMetaMethod::Signal) QObject::connect(&hub, m, this, slot, Qt::DirectConnection);
  }
}

void GuiPace::poke() {
  poked_.set();
}

void GuiPace::turn() {
  // A handler may post more; a few rounds deliver what one turn brings about.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  scheduler_->run_due();
}

bool GuiPace::until(const std::function<bool()>& done, double seconds) {
  const double limit = clock_->now() + seconds;
  for (;;) {
    // Cleared before the turn: a poke that comes during the turn stays set and ends the wait,
    // where a later clear would lose it.
    poked_.clear();
    turn();
    if (done()) return true;
    double left = limit - clock_->now();
    if (left <= 0.0) return false;
    left = std::min(left, step_);
    // With step_ 0.05, 0.2 s left and a call due in 0.01 s, the wait is 0.01 s.
    if (const std::optional<double> next = scheduler_->next_delay()) left = std::min(left, *next);
    if (left > 0.0) clock_->wait(poked_, left);
  }
}

void GuiPace::pass(double seconds) {
  const double until_time = clock_->now() + seconds;
  until([&] { return clock_->now() >= until_time; }, seconds);
}

}  // namespace pivotta::testing
