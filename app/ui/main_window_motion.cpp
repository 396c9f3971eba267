// What the main window answers the MOTION tab: the axes in use and their links,
// the split into linked rigs and units, the tuning a move of the units' own
// plans with, where learned timing is kept, and the tilt head's own address.
#include "app/keyframes/motion_checks.h"
#include "app/ui/main_window.h"
#include "app/ui/motion_panel.h"
#include "app/units/gear.h"

namespace pivotta {

QWidget* MainWindow::build_motion_tab(QWidget* parent) {
  auto* motion = new MotionPanel(*this, parent);
  motion_panel_ = motion;
  // The CONTROL tab's stored and cleared positions reach the panel's keys.
  set_pose_watcher(motion);
  return motion;
}

std::vector<std::pair<std::string, AxisPlace>> MainWindow::axis_places() const { return gear_->axis_places(); }

std::vector<std::shared_ptr<ILink>> MainWindow::links() const { return gear_->links(); }

bool MainWindow::is_rig(const std::string& mac) const { return gear_->is_rig(mac); }

Json MainWindow::motion_profile(const std::string& mac, const std::string& sdk) const {
  return gear_->motion_profile(mac, sdk);
}

std::string MainWindow::profile_owner(const std::string& mac, const std::string& sdk) const {
  return gear_->profile_owner(mac, sdk);
}

std::string MainWindow::profile_key(const std::string& mac, const std::string& sdk) const {
  return gear_->profile_key(mac, sdk);
}

std::string MainWindow::tilt_head_mac() const {
  Json rows = Json::array();
  for (const ScanRow& r : gear_->tables().units) rows.push_back(r.to_json());
  return tilt_unit_mac(rows, [this](const std::string& mac) { return unit_entry(mac); });
}

}  // namespace pivotta
