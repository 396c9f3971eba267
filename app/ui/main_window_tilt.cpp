// The main window's side of the tilt limits and the capture rings: the
// TiltReference the tabs read, the CONTROL tab's limits button, and the
// TURNTABLE tab's rings as CHECK RINGS (the PRECISION TUNING tab's) reads them;
// the rings themselves are the TURNTABLE tab's.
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

// ---------------------------------------------------------------- widgets that show the limits

void MainWindow::update_limits_button() {
  if (btn_tiltlim_ == nullptr) return;
  btn_tiltlim_->setVisible(tilt_->tilt_unit().has_value());
  const LimitsButton look = limits_button(tilt_->tilt_ref(), tilt_->tilt_ref_text(true));
  btn_tiltlim_->setText(QString::fromStdString(look.text));
  btn_tiltlim_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromStdString(look.colour)));
  btn_tiltlim_->setToolTip(QString::fromStdString(look.tooltip));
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
