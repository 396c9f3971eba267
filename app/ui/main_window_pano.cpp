// What the main window answers the PANORAMA tab: the axes in use, the links,
// the unit entries, and the tab's focal length for the tilt limits.
#include "app/ui/main_window.h"
#include "app/ui/pano_panel.h"

namespace pivotta {

std::optional<AxisPlace> MainWindow::axis_place(std::string_view logical) const {
  const auto it = tables_.axis_map.find(std::string(logical));
  if (it == tables_.axis_map.end()) return std::nullopt;
  return it->second;
}

bool MainWindow::any_linked() const { return !tables_.link_info.empty(); }

std::shared_ptr<ILink> MainWindow::link_of(const std::string& mac) const {
  const auto it = tables_.links.find(mac);
  return it == tables_.links.end() ? nullptr : it->second;
}

Json MainWindow::unit_entry(const std::string& mac) const {
  const Json* entry = store_.find(mac);
  return entry != nullptr && entry->is_object() ? *entry : Json::object();
}

double MainWindow::pano_focal() const {
  // The lens the limits are taught for is the one on the PANORAMA tab.
  return pano_panel_ != nullptr ? pano_panel_->plan().focal : 0.0;
}

}  // namespace pivotta
