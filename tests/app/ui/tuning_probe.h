#pragma once
// What the tuning tests reach of the window: its PRECISION TUNING panel, the
// gear and the settings, through their public surfaces.
// GUI thread only.

#include <vector>

#include "app/ui/shell/main_window.h"
#include "app/ui/tuning/tuning_panel.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta::testing {

struct TuningReach {
  static TuningPanel* tab(MainWindow& w) { return w.tuning_panel(); }
  static const std::vector<TuneEntry>& queue(MainWindow& w) { return w.tuning_panel()->queue(); }
  static void rebuild(MainWindow& w) { w.tuning_panel()->rebuild_tune_list(); }
  static void tune(MainWindow& w) { w.tuning_panel()->on_tune(); }
  static void copy(MainWindow& w) { w.tuning_panel()->on_copy_report(); }
  static void stop(MainWindow& w) {
    // STOP's order: the tuning first, then the links.
    w.tuning_panel()->stop_tuning();
    const auto links = MainWindowProbe::tables(w).links;
    for (const auto& [mac, link] : links) link->stop_all();
  }
  static void check_landings(MainWindow& w) { w.tuning_panel()->check_landings(); }
  static UnitStore& store(MainWindow& w) { return w.gear().store(); }
  static Prefs& prefs(MainWindow& w) { return w.prefs(); }
};

}  // namespace pivotta::testing
