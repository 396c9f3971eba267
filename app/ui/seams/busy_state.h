// BusyState: what a tab asks of the one list of activities: whether something
// drives the units now (no second job may start), and the refresh every tab
// gets when that changes.
//
// GUI thread only. No time is read here.
#pragma once

namespace pivotta {

class BusyState {
 public:
  virtual ~BusyState() = default;
  // Some page drives the units now (a run, a tuning, a move by or to).
  virtual bool busy() const = 0;
  // Something started or ended: every page brings its controls into line.
  virtual void refresh() = 0;
};

}  // namespace pivotta
