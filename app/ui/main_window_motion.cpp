// What the main window answers the MOTION tab: the axes in use and their links,
// the split into linked rigs and units, the tuning a move of the units' own
// plans with, where learned timing is kept, and the tilt head's own address.
#include "app/keyframes/motion_checks.h"
#include "app/ui/main_window.h"
#include "app/ui/motion_panel.h"
#include "app/units/unit_queries.h"

namespace pivotta {

QWidget* MainWindow::build_motion_tab(QWidget* parent) {
  auto* motion = new MotionPanel(*this, parent);
  motion_ = motion;
  // The CONTROL tab's stored and cleared positions reach the panel's keys.
  set_pose_watcher(motion);
  return motion;
}

std::vector<std::pair<std::string, AxisPlace>> MainWindow::axis_places() const {
  std::vector<std::pair<std::string, AxisPlace>> out;
  for (const auto& [logical, place] : tables_.axis_map) out.emplace_back(logical, place);
  return out;
}

// A snapshot, so a walk over it that adds or drops a link on the way (a STOP,
// a failing link) is not disturbed.
std::vector<std::shared_ptr<ILink>> MainWindow::links() const {
  std::vector<std::shared_ptr<ILink>> out;
  for (const auto& [mac, link] : tables_.links) {
    if (link) out.push_back(link);
  }
  return out;
}

bool MainWindow::is_rig(const std::string& mac) const { return pivotta::is_rig(tables_, mac); }

Json MainWindow::motion_profile(const std::string& mac, const std::string& sdk) const {
  return motion_prof(tables_, store_, mac, sdk);
}

std::string MainWindow::profile_owner(const std::string& mac, const std::string& sdk) const {
  return prof_owner(tables_, mac, sdk);
}

std::string MainWindow::profile_key(const std::string& mac, const std::string& sdk) const {
  return prof_key(tables_, mac, sdk);
}

std::string MainWindow::tilt_head_mac() const {
  Json rows = Json::array();
  for (const ScanRow& r : tables_.units) rows.push_back(r.to_json());
  return tilt_unit_mac(rows, [this](const std::string& mac) { return unit_entry(mac); });
}

}  // namespace pivotta
