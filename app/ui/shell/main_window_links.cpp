// What the main window does with the gear's announcements: the tabs that plan
// on the axes, and the CONTROL and PRECISION TUNING tabs' part in a report and
// a link's end. GUI thread only.
#include "app/ui/control/control_panel.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/run_list.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"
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
    // line; the tuning drops the unit's axes (a tuning not made yet has no
    // queue to drop them from)
    if (control_ != nullptr) control_->on_unlinked(mac, reason);
    if (tuning_panel_ != nullptr) tuning_panel_->unit_unlinked(mac);
  });
  connect(gear, &Gear::unlink_handled, this, [this] {
    if (tuning_panel_ != nullptr) tuning_panel_->unlink_handled();
  });
  // The output folder TURNTABLE shows, or would show as loaded.
  gear->set_trace_folder(&waiting_);
  gear->wire_hub();
}

// ---------------------------------------------------------------- the logical axes

void MainWindow::on_axes_changed() {
  // Every tab that shows or plans on the axes, in the list's order.
  run_list_->refresh_for_axes();
}

}  // namespace pivotta
