#pragma once
// RunPage: what the main window asks of a tab that runs something on the units
// (PANORAMA, MOTION, FOCUS STACK) or in the background (PHOTOGRAMMETRY's export).
// The window asks whether it runs (its busy state), tells it to stop at STOP and
// at closing, has it copy its settings into the settings before they are saved,
// and has it bring its buttons and its plan into line when the busy state or the
// axes in use change. A page the window does not hold counts as idle.
//
// GUI thread only. cancel() returns at once: the run's thread sees its cancel and
// ends by itself. No time is read here.

namespace pivotta {

class RunPage {
 public:
  virtual ~RunPage() = default;

  // A run of this page is going.
  virtual bool running() const = 0;
  // Tells the page's run, if there is one, to stop; never waits and never asks.
  virtual void cancel() = 0;
  // Copies the page's settings into the window's settings (under its own keys).
  virtual void save_prefs() = 0;
  // Enables or disables the page's start buttons from the busy state and the axes.
  virtual void update_buttons() = 0;
  // Re-plans the page for the axes in use now, then updates its buttons.
  virtual void refresh_for_axes() = 0;
};

}  // namespace pivotta
