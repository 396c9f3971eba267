// RunPage: what the window's list of activities asks of every tab. A page
// says whether it drives the units now, stops at STOP, brings its controls into
// line when the busy state or the axes in use change, closes down at closing
// and then waits a bounded time for its own run to end, and hears when its tab
// comes to the front, and names the folders its activities use (so a press on
// any tab that would write into one of them is refused; the window's question
// guard asks the list). Every call is pure virtual: a page with nothing to do
// for a call says so in an empty body (none, for the folders).
//
// GUI thread only. stop() and close() return at once: a run's thread sees its
// cancel and ends by itself; join_at_close() waits on the run's own clock.
#pragma once

#include <vector>

#include "app/units/held_folders.h"

namespace pivotta {

class RunPage {
 public:
  virtual ~RunPage() = default;

  // The page drives the units now (the busy state); an export never does.
  virtual bool running() const = 0;
  // STOP's part: the page's run told to stop; never waits and never asks.
  virtual void stop() = 0;
  // The busy state changed: the page's buttons (and an idle page's plan) follow.
  virtual void busy_changed() = 0;
  // The axes in use changed: an idle page re-plans for them.
  virtual void axes_changed() = 0;
  // Closing begins: the page's settings copied into the settings, its run told
  // to stop; results that arrive from then on are dropped.
  virtual void close() = 0;
  // Closing, after the links and the workers: the page's own run waited for up
  // to `seconds` and joined when it ends (a cut run leaves its files whole).
  virtual void join_at_close(double seconds) = 0;
  // The page's tab came to the front.
  virtual void shown() = 0;
  // The folders the page's run, card import or export writes into or takes
  // photos from now, each with the activity that uses it (what the press held,
  // kept in a FolderHolds); none when idle, and none ever for a page whose
  // activities write no folder.
  virtual std::vector<FolderUse> folders_in_use() const = 0;
};

}  // namespace pivotta
