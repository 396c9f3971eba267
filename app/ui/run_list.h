// RunList: the window's one list of activities. Every tab registers its page
// once, in the tabs' order; the busy state, STOP, the busy refresh, the axes'
// refresh, closing and the tab switch each walk the list in that order. The
// busy refresh first sends the links their setup from the axes as they are
// (roles, tunings, names, tilt limits, trace folder), so what a run learned or
// a changed output folder reaches them at a run's start or end, never mid-run.
//
// GUI thread only. Time: join_at_close shares one budget on the given clock.
#pragma once

#include <vector>

#include "app/core/clock.h"
#include "app/ui/busy_state.h"

class QWidget;

namespace pivotta {

class Gear;
class RunPage;

class RunList final : public BusyState {
 public:
  explicit RunList(Gear& gear) : gear_(gear) {}

  // `page` is the activity of `tab` (the tab switch finds it by its widget).
  void add(RunPage& page, QWidget* tab);
  // `with` in the place of the page of `tab` (null: the tab's own again); for
  // the window's tests, which hand in pages that record what they were asked.
  void replace(const QWidget* tab, RunPage* with);

  // ---- BusyState
  bool busy() const override;
  void refresh() override;

  // The axes were assigned anew: every page re-plans.
  void refresh_for_axes();
  // STOP's part of every page.
  void stop();
  // Closing begins on every page.
  void close();
  // Every page's own run waited for in turn, all within `budget` seconds on `clock`.
  void join_at_close(const Clock& clock, double budget);
  // `tab` came to the front: its page hears it.
  void shown(const QWidget* tab);

 private:
  struct Entry {
    RunPage* own;
    RunPage* page;
    const QWidget* tab;
  };

  Gear& gear_;
  std::vector<Entry> entries_;
};

}  // namespace pivotta
