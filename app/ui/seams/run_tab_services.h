// RunTabServices: what every run tab (TURNTABLE, PANORAMA, MOTION, FOCUS STACK)
// is built on, spelt once. Each run tab's Deps starts with it and adds only
// what is its own.
//
// GUI thread only, as the tabs that hold it. Time: `clock` for every run and
// time stamp.
#pragma once

#include <functional>
#include <memory>

#include "app/core/bridge.h"
#include "app/core/clock.h"
#include "app/core/engine_factory.h"
#include "app/core/log_fn.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/ui/seams/busy_state.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"

namespace pivotta {

struct RunTabServices {
  // The units, their links and the axes.
  Gear& gear;
  Prefs& prefs;
  LogFn log;
  // Every question the tab asks (no tab holds the prompter).
  AskGuard& asking;
  // The hub the tab's runs and links report through.
  std::shared_ptr<QtBridge> bridge;
  ClockRef clock;
  // Whether something drives the units, and the refresh of every tab's buttons.
  BusyState& busy;
  // Writes the settings file now.
  std::function<void()> save_settings;
  // Makes the camera engines a run fires or watches.
  EngineFactory& engines;
  // Where the tab's worker threads register. Null only for a tab built alone
  // in a test: a search or a reading then runs here, on the GUI thread
  // (TURNTABLE, whose checks and card import always run on a worker, needs them).
  WorkerSet* workers = nullptr;
};

}  // namespace pivotta
