#include "daderuvid/devices/rig.h"

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "daderuvid/failures.h"

namespace daderuvid {

Rig::Rig(DeviceRef master, std::vector<DeviceRef> slaves, DdvSetup setup, std::optional<DeviceSetup> resolved)
    : master_(std::move(master)), slaves_(std::move(slaves)), setup_(setup), resolved_(std::move(resolved)) {
  if (!master_) throw ArgumentError("a rig needs a master unit");
  for (const DeviceRef& unit : slaves_) {
    if (!unit) throw ArgumentError("a rig's modules are unit records, not empty references");
  }
}

std::vector<DeviceRef> Rig::devices() const {
  std::vector<DeviceRef> out;
  out.reserve(slaves_.size() + 1);
  out.push_back(master_);
  out.insert(out.end(), slaves_.begin(), slaves_.end());
  return out;
}

std::int64_t Rig::group_id() const noexcept { return master_->adv_data().group_id; }

const std::vector<DeviceRef>& Rig::ordered_slaves() const noexcept {
  return resolved_ ? resolved_->slave_devices : slaves_;
}

std::string Rig::text() const {
  std::string out = fmt::format("Rig(0x{:04x}", group_id());
  out += " ";
  out += setup_.name();
  out += ": ";
  out += master_->model().display_name();
  const std::vector<DeviceRef>& modules = ordered_slaves();
  for (std::size_t i = 0; i < modules.size(); ++i) {
    out += i == 0 ? " + " : ", ";
    out += modules[i]->model().display_name();
  }
  if (!is_recognised()) out += " \u2014 no matching setup in the registry";
  out += ")";
  return out;
}

namespace {

// Advertised setups that name no layout.
bool names_no_layout(DdvSetup setup) {
  return setup == DdvSetup::NONE || setup == DdvSetup::GROUP_MEMBER || setup == DdvSetup::POSSIBLE_CANBUS_MASTER ||
         setup == DdvSetup::BOOTING_UP || setup == DdvSetup::FIRMWARE_ERROR;
}

void require_units(const std::vector<DeviceRef>& devices) {
  for (const DeviceRef& unit : devices) {
    if (!unit) throw ArgumentError("rigs are made of unit records, not empty references");
  }
}

Rig assemble(const DeviceRef& master, const std::vector<DeviceRef>& slaves) {
  std::vector<DeviceRef> all;
  all.reserve(slaves.size() + 1);
  all.push_back(master);
  all.insert(all.end(), slaves.begin(), slaves.end());
  std::optional<DeviceSetup> resolved = prepare_setup(all);
  const DdvSetup advertised = master->adv_data().setup;
  DdvSetup setup = advertised;
  if (names_no_layout(advertised)) setup = resolved ? resolved->setup_type : DdvSetup::NONE;
  return Rig(master, slaves, setup, std::move(resolved));
}

Rig solo(const DeviceRef& device) { return assemble(device, {}); }

bool same_mac(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) { return a == b; }

void strongest_first(std::vector<DeviceRef>& units) {
  std::stable_sort(units.begin(), units.end(), [](const DeviceRef& a, const DeviceRef& b) { return a->rssi() > b->rssi(); });
}

}  // namespace

std::vector<Rig> group_into_rigs(const std::vector<DeviceRef>& devices, GroupOptions options) {
  require_units(devices);
  std::vector<std::pair<std::int64_t, std::vector<DeviceRef>>> buckets;
  std::map<std::int64_t, std::size_t> bucket_of;
  std::vector<DeviceRef> lone;
  for (const DeviceRef& unit : devices) {
    if (options.hide_unpaired_group_members && should_hide_from_device_scanner(*unit)) continue;
    if (unit->model().device_type() == DdvDevice::TRIPOD) {
      lone.push_back(unit);
      continue;
    }
    const std::int64_t group = unit->adv_data().group_id;
    const auto [it, added] = bucket_of.try_emplace(group, buckets.size());
    if (added) buckets.emplace_back(group, std::vector<DeviceRef>{});
    buckets[it->second].second.push_back(unit);
  }

  std::vector<Rig> rigs;
  for (const auto& [group, members] : buckets) {
    std::vector<DeviceRef> masters;
    std::vector<DeviceRef> group_members;
    for (const DeviceRef& unit : members) {
      (unit->adv_data().setup == DdvSetup::GROUP_MEMBER ? group_members : masters).push_back(unit);
    }
    if (masters.empty()) {
      for (const DeviceRef& unit : group_members) rigs.push_back(solo(unit));
      continue;
    }
    strongest_first(masters);
    rigs.push_back(assemble(masters.front(), group_members));
    for (std::size_t i = 1; i < masters.size(); ++i) rigs.push_back(solo(masters[i]));
  }
  for (const DeviceRef& unit : lone) rigs.push_back(solo(unit));

  std::stable_sort(rigs.begin(), rigs.end(),
                   [](const Rig& a, const Rig& b) { return a.master()->rssi() > b.master()->rssi(); });
  return rigs;
}

std::optional<Rig> rig_from_selection(const std::vector<DeviceRef>& selected) {
  if (selected.empty()) return std::nullopt;
  require_units(selected);
  std::optional<DeviceSetup> resolved = prepare_setup(selected);
  if (resolved && resolved->setup_type == DdvSetup::NONE) resolved.reset();

  auto others = [&](const DeviceRef& master) {
    std::vector<DeviceRef> out;
    for (const DeviceRef& unit : selected) {
      if (!(*unit == *master)) out.push_back(unit);
    }
    return out;
  };

  const auto canbus =
      std::find_if(selected.begin(), selected.end(), [](const DeviceRef& unit) { return is_canbus_master(*unit); });
  if (canbus != selected.end()) {
    const DeviceRef& master = *canbus;
    const DdvSetup setup = resolved ? resolved->setup_type : master->adv_data().setup;
    return Rig(master, others(master), setup, std::move(resolved));
  }
  if (!resolved) return std::nullopt;

  const DeviceRef& matched = resolved->master_device;
  DeviceRef master = matched;
  for (const DeviceRef& unit : selected) {
    if (unit.get() == matched.get() || same_mac(unit->adv_data().mac, matched->adv_data().mac)) {
      master = unit;
      break;
    }
  }
  const DdvSetup setup = resolved->setup_type;
  return Rig(master, others(master), setup, std::move(resolved));
}

}  // namespace daderuvid
