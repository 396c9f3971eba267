#pragma once
// The identity of a connected unit: which model it is, its address, its two
// firmware versions and whether they meet the model's minimums, the layout it
// was connected in, the module units joined with it, the axes it can drive and
// its capabilities. Built once per connection from what the scan saw; sends
// nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "daderuvid/api/capability.h"
#include "daderuvid/api/record_json.h"
#include "daderuvid/devices/registry.h"
#include "daderuvid/motion/rig_pose.h"
#include "daderuvid/protocol/generated/dore.h"

namespace daderuvid {

// Two upper-case hex digits per byte, joined by ":" ("0A:1B:2C:3D:4E:5F");
// empty text for no bytes.
std::string mac_text(std::span<const std::int64_t> mac);

// The identity of a unit. to_json() returns it as a JSON object.
struct Info {
  std::string name;                         // the model's display name
  std::string mac;                          // the advertised address, as mac_text writes it
  std::string firmware;                     // main firmware, "major.minor"
  std::string radio_firmware;               // radio chip firmware, "major.minor"
  bool firmware_ok = false;                 // neither version below the model's minimum
  std::optional<DdvSetup> layout = std::nullopt;  // the layout the unit was connected in
  std::vector<std::string> modules = {};    // display names of the joined module units, in order
  std::vector<RigAxis> axes = {};           // sorted by member name
  std::vector<Capability> capabilities = {};  // sorted by member name

  // What the unit object hands over besides the unit record.
  struct Parts {
    std::optional<DdvSetup> layout;
    std::vector<DeviceRef> modules;
    std::vector<RigAxis> axes;
    CapabilitySet capabilities;
  };

  // From the unit record's model and advertisement and the given parts: axes
  // and capabilities sorted by their upper-case member names (FOCUS, JIB_PAN,
  // JIB_TILT, PAN, SLIDE, TILT; FOCUS, MANUAL_DRIVE, POSITION, SETTINGS,
  // STORED_POSE, TARGET, TRIPOD_LEVEL), modules in the order given.
  static Info of(const DaderuvidDevice& device, Parts parts);

  // One line: "<name> <mac> · firmware <firmware> · layout <layout or none> ·
  // modules <names joined by ", " or none>".
  std::string text() const;

  static constexpr auto json_fields() {
    return std::tuple{json_field("name", &Info::name),
                      json_field("mac", &Info::mac),
                      json_field("firmware", &Info::firmware),
                      json_field("radio_firmware", &Info::radio_firmware),
                      json_field("firmware_ok", &Info::firmware_ok),
                      json_field("layout", &Info::layout),
                      json_field("modules", &Info::modules),
                      json_field("axes", &Info::axes),
                      json_field("capabilities", &Info::capabilities)};
  }

  DADERUVID_JSONABLE(Info)

  friend bool operator==(const Info&, const Info&) = default;
};

}  // namespace daderuvid
