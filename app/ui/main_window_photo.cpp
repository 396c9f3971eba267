// The window's side of the PHOTOGRAMMETRY tab that the TURNTABLE tab serves:
// PLAN A CAPTURE, which sets the TURNTABLE tab up for photogrammetry, and the
// hand-over of a session folder (a finished capture, a card import) to the tab.
#include <string>
#include <vector>

#include <QTabWidget>

#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/ui/export_panel.h"
#include "app/ui/main_window.h"
#include "app/ui/no_scroll.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/turntable_page.h"

namespace pivotta {

namespace {

constexpr int TURNTABLE_TAB = 2;

}  // namespace

void MainWindow::export_session(const std::string& folder) {
  if (export_panel_ != nullptr) export_panel_->set_session(folder);
}

void MainWindow::plan_photogrammetry() {
  if (busy()) {
    log("Wait for the current run to finish.", std::string(C_WARN));
    return;
  }
  if (tt_ == nullptr) return;
  tabs_->setCurrentIndex(TURNTABLE_TAB);
  // Each change goes through the field's own signal, so the plan line follows.
  std::vector<std::string> changes;
  if (!tt_->cb_mode->currentData().toBool()) {
    const int precise = tt_->cb_mode->findData(true);
    if (precise >= 0) tt_->cb_mode->setCurrentIndex(precise);
    changes.emplace_back("Precise positioning");
  }
  if (tt_->sp_rings->value() < 2) {
    tt_->sp_rings->setValue(2);
    changes.emplace_back("2 rings");
  }
  if (tt_->sp_stops->value() < 24) {
    tt_->sp_stops->setValue(24);
    changes.emplace_back("24 positions per ring");
  }
  std::string said = "Photogrammetry capture: ";
  if (changes.empty()) {
    said += "the settings already suit it.";
  } else {
    said += "set ";
    for (std::size_t i = 0; i < changes.size(); ++i) said += (i == 0 ? "" : ", ") + changes[i];
    said += ".";
  }
  said += " Give each ring a tilt (and / or a slider step) so the rings see the object from different heights -- "
          "CHECK RINGS shows each ring's framing -- then START. Tick the backlit mask pass only with a backlight to "
          "switch to.";
  log(said, std::string(C_TEAL));
  if (tables_.axis_map.count("TURN") == 0) {
    log("Connect a ZudaREZ used as Turntable first (its card: Use as > Turntable).", std::string(C_WARN));
  } else if (tables_.axis_map.count("TILT") > 0 && !tilt_ref_ok(tilt_->tilt_ref())) {
    log("Set the tilt limits (SET LIMITS... on the CONTROL tab): each photo then records its real camera angle for "
        "the export.",
        std::string(C_WARN));
  }
}

}  // namespace pivotta
