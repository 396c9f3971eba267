// What the main window answers the PANORAMA tab: the axes in use, the links,
// and the unit entries.
#include "app/ui/main_window.h"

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

}  // namespace pivotta
