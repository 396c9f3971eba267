// The main window's side of the tilt limits and the capture rings: the
// TiltReference the tabs read, and the TURNTABLE tab's rings as CHECK RINGS (the
// PRECISION TUNING tab's) reads them; the rings themselves are the TURNTABLE tab's.
#include <utility>

#include <QPushButton>

#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/jobs/move_limits.h"
#include "app/ui/main_window.h"
#include "app/ui/run_page.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"
#include "app/ui/turntable_panel.h"

namespace pivotta {

// ---------------------------------------------------------------- the tilt reference

TiltOwner& MainWindow::tilt() { return *tilt_; }

std::optional<RingCheck> MainWindow::ring_check() const {
  return tuning_panel_ != nullptr ? tuning_panel_->ring_check() : std::nullopt;
}

// ---------------------------------------------------------------- the TURNTABLE tab's rings, for CHECK RINGS

std::optional<RingKeys> MainWindow::ring_keys() const {
  return turntable_ != nullptr ? turntable_->ring_keys() : std::nullopt;
}

std::string MainWindow::rings_outside_limits(const RingKeys& plan) const {
  return turntable_ != nullptr ? turntable_->rings_outside_limits(plan) : std::string();
}

void MainWindow::check_rings() {
  if (tuning_panel_ != nullptr) tuning_panel_->on_check_rings();
}

void MainWindow::rings_changed() {
  if (tuning_panel_ != nullptr) tuning_panel_->update_check_rings();
}

}  // namespace pivotta
