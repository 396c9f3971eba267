/*
 * Resolves a logical axis through its unit's address to a link, and clears waiting connects.
 */
#include "app/units/unit_tables.h"

namespace pivotta {

std::optional<AxisLink> UnitTables::axis_link(std::string_view logical) const {
  const auto axis = axis_map.find(std::string(logical));
  if (axis == axis_map.end()) return std::nullopt;
  const auto link = links.find(axis->second.mac);
  // An entry holding null counts as absent, so a returned link is never null.
  if (link == links.end() || !link->second) return std::nullopt;
  return AxisLink{link->second, axis->second.sdk};
}

void UnitTables::drop_pending_connects() {
  connect_queue.clear();
  relink = false;
}

}  // namespace pivotta
