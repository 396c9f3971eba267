// What the main window answers the PRECISION TUNING tab: whether units are
// linked as one rig, UNLINK TO TUNE's part on the YOUR GEAR card, the CHECK
// RINGS caption on the TURNTABLE tab, and the landing advice the run tabs ask
// for after a run.
#include "app/ui/main_window.h"
#include "app/ui/turntable_panel.h"
#include "app/ui/tuning_panel.h"
#include "app/units/gear.h"

namespace pivotta {

bool MainWindow::rig_linked() const { return gear_->rig_linked(); }

void MainWindow::unlink_rig() { gear_->unlink_rig(); }

void MainWindow::set_check_rings_text(const std::string& text) {
  if (turntable_ != nullptr) turntable_->set_check_rings_text(text);
}

void MainWindow::check_landings() {
  if (tuning_panel_ != nullptr) tuning_panel_->check_landings();
}

}  // namespace pivotta
