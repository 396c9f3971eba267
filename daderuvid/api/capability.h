#pragma once
// What a connected unit may be asked to do through the public interface, fixed
// per equipment model. A unit computes its set once, when it is built, and each
// group checks its own member before it sends anything.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "daderuvid/api/record_json.h"
#include "daderuvid/devices/model_type.h"

namespace daderuvid {

// A function the SDK supports on a model. Iteration and comparison follow the
// declaration order.
class Capability {
 public:
  static const Capability POSITION;
  static const Capability STORED_POSE;
  static const Capability MANUAL_DRIVE;
  static const Capability FOCUS;
  static const Capability SETTINGS;
  static const Capability TARGET;
  static const Capability TRIPOD_LEVEL;

  // The identifier ("STORED_POSE").
  constexpr std::string_view name() const noexcept { return ENTRIES[position_].name; }
  // The camelCase label users see ("storedPose"); also the text form.
  constexpr std::string_view label() const noexcept { return ENTRIES[position_].label; }
  // Published with every member; nothing in the library branches on it.
  constexpr bool is_proven() const noexcept { return ENTRIES[position_].proven; }
  constexpr std::size_t index() const noexcept { return position_; }
  std::string text() const { return std::string(label()); }

  static constexpr std::array<Capability, 7> members() noexcept {
    return {Capability(0), Capability(1), Capability(2), Capability(3),
            Capability(4), Capability(5), Capability(6)};
  }

  friend constexpr bool operator==(Capability a, Capability b) noexcept { return a.position_ == b.position_; }
  friend constexpr auto operator<=>(Capability a, Capability b) noexcept { return a.position_ <=> b.position_; }

 private:
  struct Entry {
    std::string_view name;
    std::string_view label;
    bool proven;
  };
  static constexpr Entry ENTRIES[] = {
      {"POSITION", "position", true}, {"STORED_POSE", "storedPose", true}, {"MANUAL_DRIVE", "manualDrive", true},
      {"FOCUS", "focus", true},       {"SETTINGS", "settings", true},      {"TARGET", "target", true},
      {"TRIPOD_LEVEL", "tripodLevel", true},
  };

  constexpr explicit Capability(std::uint8_t position) noexcept : position_(position) {}
  std::uint8_t position_;
};

inline constexpr Capability Capability::POSITION{0};
inline constexpr Capability Capability::STORED_POSE{1};
inline constexpr Capability Capability::MANUAL_DRIVE{2};
inline constexpr Capability Capability::FOCUS{3};
inline constexpr Capability Capability::SETTINGS{4};
inline constexpr Capability Capability::TARGET{5};
inline constexpr Capability Capability::TRIPOD_LEVEL{6};

// A value, not text: it renders in JSON as its name in lower case (stored_pose).
template <>
struct EnumJson<Capability> {
  static std::string text(Capability capability) { return lower_name(capability.name()); }
};

// A unit's capabilities; kept as const once computed.
using CapabilitySet = std::set<Capability>;

// The model's set, from its protocol library's family and its device type only:
// a head gets POSITION, STORED_POSE, MANUAL_DRIVE, SETTINGS, FOCUS (not the pan
// module for the Vev Ada) and TARGET (the six RireVEDO heads); a slide module or
// jib the base set and POSITION; a dolly the base set; a focus motor nothing; a
// tripod SETTINGS and TRIPOD_LEVEL. A model without a known protocol library
// gets the empty set. Sends nothing, throws nothing.
// The head types with point mode: the models that carry the TARGET capability.
inline constexpr std::array POINT_HEADS{DdvDevice::RIRE_VEDO,       DdvDevice::RIRE_VEDO_PRO,
                                        DdvDevice::RIRE_VEDO_V2,    DdvDevice::RIRE_VEDO_PRO_V2,
                                        DdvDevice::RIRE_VEDO_V3,    DdvDevice::RIRE_VEDO_PRO_V3};

CapabilitySet capabilities_of(const DaderuvidDeviceModel& model);

}  // namespace daderuvid
