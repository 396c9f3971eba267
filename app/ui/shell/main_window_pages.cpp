// The pages hidden at start, made after the window's first paint, one per turn
// of the event loop, or at once when something reaches them first: their tab
// brought to the front, a test or a tab asking for the page, a finished
// capture's session, the lens of a tilt teach, a stored position. Until then
// the list of activities passes them by: a page not made yet has no run to
// stop or wait for, plans on the axes of the moment it is made, and writes no
// settings at closing, so its keys stay as they were loaded.
//
// The window's minimum is what every page made so far needs: the tab widget
// takes its minimum from its pages, so each page made grows the window's
// minimum to its own (it never shrinks). The window opens at least 880 high,
// above what every page needs, so its first size is that of a window whose
// pages were all made at start.
#include <algorithm>
#include <optional>
#include <string_view>

#include <QPaintEvent>
#include <QTabWidget>

#include "app/ui/control/control_panel.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/seams/landing_check.h"
#include "app/units/gear.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/shell/run_list.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/ui/tuning/tuning_panel.h"

namespace pivotta {

namespace {

std::optional<std::size_t> tab_index(std::string_view title) {
  const auto at = std::find(TAB_TITLES.begin(), TAB_TITLES.end(), title);
  if (at == TAB_TITLES.end()) return std::nullopt;
  return static_cast<std::size_t>(at - TAB_TITLES.begin());
}

}  // namespace

bool MainWindow::made_later(std::string_view title) {
  return title != "CONTROL";
}

TuningPanel* MainWindow::tuning_panel() { return page("PRECISION TUNING") != nullptr ? tuning_panel_ : nullptr; }

TurntablePanel* MainWindow::turntable_panel() { return page("TURNTABLE") != nullptr ? turntable_ : nullptr; }

QWidget* MainWindow::page(std::string_view title) {
  const std::optional<std::size_t> index = tab_index(title);
  if (!index || tabs_ == nullptr) return nullptr;
  if (const auto& slot = slots_.at(*index)) return slot->ensure();
  return tabs_->widget(static_cast<int>(*index));
}

bool MainWindow::page_made(std::string_view title) const {
  const std::optional<std::size_t> index = tab_index(title);
  return index && (!slots_.at(*index) || slots_.at(*index)->built());
}

void MainWindow::build_pages() {
  for (const auto& slot : slots_) {
    if (slot) slot->ensure();
  }
}

void MainWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  later(0.0, [this] { build_next_page(); });
}

void MainWindow::build_next_page() {
  if (closing_) return;
  const auto next = std::find_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot && !slot->built(); });
  if (next == slots_.end()) return;
  (*next)->ensure();
  later(0.0, [this] { build_next_page(); });
}

void MainWindow::page_built(std::size_t index, QWidget& page) {
  QWidget* tab = tabs_->widget(static_cast<int>(index));
  RunPage* activity = nullptr;
  const std::string_view title = TAB_TITLES.at(index);
  // The landings are checked by PRECISION TUNING, made first when reached.
  LandingCheck* landings = tuning_panel_ != nullptr ? static_cast<LandingCheck*>(tuning_panel_) : &waiting_;
  if (title == "PRECISION TUNING") {
    activity = tuning_panel_;
    tuning_panel_->wire_tuning_jobs(job_router_);
    tuning_panel_->rebuild_tune_list();
    tuning_panel_->set_jog_release(control_);
    // The pages made before it hand their landings to it now.
    control_->set_landing_check(tuning_panel_);
    if (turntable_ != nullptr) turntable_->set_landing_check(tuning_panel_);
    if (pano_panel_ != nullptr) pano_panel_->set_landing_check(tuning_panel_);
    if (motion_panel_ != nullptr) motion_panel_->set_landing_check(tuning_panel_);
  } else if (title == "TURNTABLE") {
    activity = turntable_;
    turntable_->set_jog_release(control_);
    turntable_->set_landing_check(landings);
    // A finished photogrammetry capture's session: PHOTOGRAMMETRY's, made first when reached.
    turntable_->set_session_target(export_panel_ != nullptr ? static_cast<SessionTarget*>(export_panel_) : &waiting_);
    gear_->set_trace_folder(turntable_);
  } else if (title == "PANORAMA") {
    activity = pano_panel_;
    pano_panel_->set_jog_release(control_);
    pano_panel_->set_landing_check(landings);
    tilt_->set_focal_source(pano_panel_);
  } else if (title == "MOTION") {
    activity = motion_panel_;
    motion_panel_->set_jog_release(control_);
    motion_panel_->set_landing_check(landings);
  } else if (title == "FOCUS STACK") {
    activity = stack_panel_;
    stack_panel_->set_jog_release(control_);
  } else if (title == "PHOTOGRAMMETRY" && export_panel_ != nullptr) {
    // A finished photogrammetry capture's session, and PLAN A CAPTURE.
    activity = export_panel_;
    if (this->page("TURNTABLE") != nullptr) {
      turntable_->set_session_target(export_panel_);
      export_panel_->set_planner(turntable_);
    }
  }
  if (activity != nullptr) {
    run_list_->add(*activity, tab);
    // What a page made at start heard as the window was made.
    activity->axes_changed();
    activity->busy_changed();
  }
  shrink_combos(page);
  stop_on_esc(page);
  apply_tips(page);
  setMinimumSize(1100, std::max(minimumHeight(), minimumSizeHint().height()));
  // CHECK RINGS: the button and the rings are TURNTABLE's, the check PRECISION
  // TUNING's, so the two are made together; the second made joins them and
  // reads the caption from the rings.
  if (title == "PRECISION TUNING" || title == "TURNTABLE") {
    const std::string_view other = title == "TURNTABLE" ? "PRECISION TUNING" : "TURNTABLE";
    if (!page_made(other)) {
      (void)this->page(other);
    } else if (tuning_panel_ != nullptr && turntable_ != nullptr) {
      tuning_panel_->set_rings(turntable_);
      turntable_->set_ring_check(tuning_panel_);
      tuning_panel_->update_check_rings();
    }
  }
}

}  // namespace pivotta
