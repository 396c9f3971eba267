// RunList: the window's one list of activities. Every tab registers its page
// once, in the tabs' order; the busy state, STOP, the busy refresh, the axes'
// refresh, closing and the tab switch each walk the list in that order. The
// busy refresh first sends the links their setup from the axes as they are
// (roles, tunings, names, tilt limits, trace folder), so what a run learned or
// a changed output folder reaches them at a run's start or end, never mid-run;
// when a scan changed a linked unit's row during a run, the gear assigns the
// axes anew instead once the run has ended.
//
// GUI thread only. Time: join_at_close shares one budget on the given clock.
#pragma once

#include <vector>

#include "app/core/clock.h"
#include "app/ui/seams/busy_state.h"
#include "app/units/held_folders.h"

class QWidget;

namespace pivotta {

class Gear;
class RunPage;

class RunList final : public BusyState {
 public:
  explicit RunList(Gear& gear) : gear_(gear) {}

  // `page` is the activity of `tab` (the tab switch finds it by its widget);
  // a tab held before takes it in its held place.
  void add(RunPage& page, QWidget* tab);
  // The place of `tab`'s page, which is made later: until then the fan-outs
  // pass it by (a page not made yet has no run, no plan and no settings to copy).
  void hold(QWidget* tab);
  // `with` in the place of the page of `tab` (null: the tab's own again); for
  // the window's tests, which hand in pages that record what they were asked.
  void replace(const QWidget* tab, RunPage* with);

  // ---- BusyState
  bool busy() const override;
  void refresh() override;

  // The folders every page's activities use now, in the pages' order.
  std::vector<FolderUse> folders_in_use() const;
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
    // Both null while the page is held.
    RunPage* own;
    RunPage* page;
    const QWidget* tab;
  };

  // `fn` on every page there is, in order.
  template <class Fn>
  void each(Fn&& fn) const;

  Gear& gear_;
  std::vector<Entry> entries_;
};

}  // namespace pivotta
