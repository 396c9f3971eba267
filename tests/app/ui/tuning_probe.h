#pragma once
// What the tuning tests reach of the window's private PRECISION TUNING parts.
// GUI thread only.

#include <set>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/tuning_tab.h"

namespace pivotta {

struct MainWindowTuningProbe {
  static TuningTab* tab(MainWindow& w) { return w.tune_tab_; }
  static std::vector<TuneEntry>& queue(MainWindow& w) { return w.tune_queue_; }
  static std::set<AdviceKey>& noted(MainWindow& w) { return w.retune_noted_; }
  static void rebuild(MainWindow& w) { w.rebuild_tune_list(); }
  static void tune(MainWindow& w) { w.on_tune(); }
  static void copy(MainWindow& w) { w.on_copy_report(); }
  static void stop(MainWindow& w) {
    // STOP's order: the tuning first, then the links.
    w.stop_tuning();
    const auto links = w.tables_.links;
    for (const auto& [mac, link] : links) link->stop_all();
  }
  static void check_landings(MainWindow& w) { w.check_landings(); }
  static UnitStore& store(MainWindow& w) { return w.store_; }
  static Prefs& prefs(MainWindow& w) { return w.prefs_; }
  static void apply_tips(MainWindow& w) { w.apply_tips(); }
};

}  // namespace pivotta
