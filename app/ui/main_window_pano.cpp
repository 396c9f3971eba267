// What the main window answers the PANORAMA tab: the axes in use, the links,
// and the unit entries, as the gear holds them.
#include "app/ui/main_window.h"
#include "app/units/gear.h"

namespace pivotta {

std::optional<AxisPlace> MainWindow::axis_place(std::string_view logical) const { return gear_->axis_place(logical); }

bool MainWindow::any_linked() const { return gear_->any_linked(); }

std::shared_ptr<ILink> MainWindow::link_of(const std::string& mac) const { return gear_->link_of(mac); }

Json MainWindow::unit_entry(const std::string& mac) const {
  const Json* entry = gear_->store().find(mac);
  return entry != nullptr && entry->is_object() ? *entry : Json::object();
}

}  // namespace pivotta
