#pragma once
// A rig: one master unit, the modules that join it, the layout it works as and
// the catalogue layout matched to them. Rigs are formed from everything in
// range (group_into_rigs, by advertised group id and setup) or from a caller's
// selection (rig_from_selection). Lists of rigs are ordered strongest signal
// first; equal signals keep their order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/devices/registry.h"

namespace daderuvid {

class Rig {
 public:
  // An empty master or module is an ArgumentError.
  Rig(DeviceRef master, std::vector<DeviceRef> slaves, DdvSetup setup, std::optional<DeviceSetup> resolved);

  const DeviceRef& master() const noexcept { return master_; }
  // The modules in the order given.
  const std::vector<DeviceRef>& slaves() const noexcept { return slaves_; }
  // The layout the rig works as.
  DdvSetup setup() const noexcept { return setup_; }
  // The matched catalogue layout; none when no layout took these units.
  const std::optional<DeviceSetup>& resolved() const noexcept { return resolved_; }

  // The master, then the modules.
  std::vector<DeviceRef> devices() const;
  // The master's advertised group id.
  std::int64_t group_id() const noexcept;
  bool is_recognised() const noexcept { return resolved_.has_value(); }
  // The modules in the matched layout's order when there is one, else as given.
  const std::vector<DeviceRef>& ordered_slaves() const noexcept;

  // Rig(0x002f PAN_TILT_AND_SLIDE: RireVEDO V3 PRO + ZuvovaZUV V3), with
  // " — no matching setup in the registry" before the ")" when unrecognised.
  std::string text() const;

 private:
  DeviceRef master_;
  std::vector<DeviceRef> slaves_;
  DdvSetup setup_;
  std::optional<DeviceSetup> resolved_;
};

struct GroupOptions {
  // Leave out the units that should_hide_from_device_scanner accepts.
  bool hide_unpaired_group_members = true;
};

// Every unit in range as rigs: tripods stand alone; the others are bucketed by
// group id (in order of first appearance); in each bucket the strongest master
// takes every GROUP_MEMBER unit as its modules and the other masters stand
// alone; a bucket without a master makes each member a rig of its own. Empty
// references are an ArgumentError.
std::vector<Rig> group_into_rigs(const std::vector<DeviceRef>& devices, GroupOptions options = {});

// One rig of the selected units, or none for an empty selection and for a
// selection with no CAN-bus master that no layout (other than NONE) takes. A
// CAN-bus master among them heads the rig (the first in selection order);
// otherwise the matched layout's master does. Empty references are an
// ArgumentError.
std::optional<Rig> rig_from_selection(const std::vector<DeviceRef>& selected);

}  // namespace daderuvid
