// What the main window does with the gear's announcements: the tabs that plan
// on the axes, and the CONTROL and PRECISION TUNING tabs' part in a report and
// a link's end. GUI thread only.
#include "app/ui/control_panel.h"
#include "app/ui/main_window.h"
#include "app/ui/run_page.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"
#include "app/ui/turntable_panel.h"
#include "app/units/gear.h"

namespace pivotta {

void MainWindow::wire_gear() {
  Gear* gear = gear_.get();
  // The strip and the YOUR GEAR box hear the gear themselves (connected as
  // they were built, so before these).
  connect(gear, &Gear::status_changed, this, [this](const std::string& mac) {
    // ---- the readouts, the MOVE row, P1-P6 and the rig panel's readout line
    if (control_ != nullptr) control_->on_status(mac, gear_->status(mac));
  });
  connect(gear, &Gear::axes_changed, this, [this] { on_axes_changed(); });
  connect(gear, &Gear::unlinked, this, [this](const std::string& mac, const std::string& reason) {
    // ---- a move by or to of this unit ends with it, before the unit's own
    // line; the tuning drops the unit's axes
    if (control_ != nullptr) control_->on_unlinked(mac, reason);
    if (tuning_panel_ != nullptr) tuning_panel_->unit_unlinked(mac);
  });
  connect(gear, &Gear::unlink_handled, this, [this] {
    if (tuning_panel_ != nullptr) tuning_panel_->unlink_handled();
  });
  gear->set_trace_folder(turntable_);
  gear->wire_hub();
}

// ---------------------------------------------------------------- the logical axes

TiltOwner& MainWindow::tilt() { return *tilt_; }

void MainWindow::rebuild_axes() { gear_->rebuild_axes(); }

std::string MainWindow::trace_dir() const { return gear_->trace_dir(); }

std::vector<std::string> MainWindow::connected_heads() const { return gear_->connected_heads(); }

bool MainWindow::offer_use_as(const std::string& want, const std::string& job,
                              const std::optional<std::vector<std::string>>& only) {
  return gear_->offer_use_as(want, job, only);
}

void MainWindow::on_axes_changed() {
  // ---- the CONTROL tab: the pads, the lock buttons, the readout rows, LIMITS... and the MOVE row
  if (control_ != nullptr) control_->refresh_for_axes(gear_->axes_in_use());

  // Every tab that plans on the axes, in this order.
  if (turntable_ != nullptr) turntable_->refresh_for_axes();
  if (pano_ != nullptr && !pano_->running()) pano_->refresh_for_axes();
  if (motion_ != nullptr && !motion_->running()) motion_->refresh_for_axes();
  if (stack_ != nullptr && !stack_->running()) stack_->refresh_for_axes();
  // The re-tune advice for the roles now, then the tuning list.
  if (tuning_panel_ != nullptr) {
    if (!busy()) tuning_panel_->update_check_rings();
    tuning_panel_->note_retune();
    tuning_panel_->rebuild_tune_list();
  }
  // ---- P1-P6 and SET, then the rig panel's mirror
  if (control_ != nullptr) control_->update_position_buttons();
}

}  // namespace pivotta
