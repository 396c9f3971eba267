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

#include "app/ui/control_panel.h"
#include "app/ui/export_panel.h"
#include "app/ui/main_window.h"
#include "app/ui/motion_panel.h"
#include "app/ui/pano_panel.h"
#include "app/ui/run_list.h"
#include "app/ui/run_page.h"
#include "app/ui/stack_panel.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/turntable_panel.h"
#include "app/ui/tuning_panel.h"

namespace pivotta {

namespace {

std::optional<std::size_t> tab_index(std::string_view title) {
  const auto at = std::find(TAB_TITLES.begin(), TAB_TITLES.end(), title);
  if (at == TAB_TITLES.end()) return std::nullopt;
  return static_cast<std::size_t>(at - TAB_TITLES.begin());
}

}  // namespace

bool MainWindow::made_later(std::string_view title) {
  return title == "PANORAMA" || title == "MOTION" || title == "FOCUS STACK" || title == "PHOTOGRAMMETRY";
}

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
  if (title == "PANORAMA") {
    activity = pano_panel_;
    pano_panel_->set_jog_release(control_);
    pano_panel_->set_landing_check(tuning_panel_);
    tilt_->set_focal_source(pano_panel_);
  } else if (title == "MOTION") {
    activity = motion_panel_;
    motion_panel_->set_jog_release(control_);
    motion_panel_->set_landing_check(tuning_panel_);
  } else if (title == "FOCUS STACK") {
    activity = stack_panel_;
    stack_panel_->set_jog_release(control_);
  } else if (title == "PHOTOGRAMMETRY" && export_panel_ != nullptr) {
    // A finished photogrammetry capture's session, and PLAN A CAPTURE.
    activity = export_panel_;
    turntable_->set_session_target(export_panel_);
    export_panel_->set_planner(turntable_);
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
}

}  // namespace pivotta
