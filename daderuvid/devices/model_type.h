#pragma once
// The two records of the equipment catalogue: one equipment model
// (DaderuvidDeviceModel) and one rig layout that a master unit can run
// (DeviceSetupSpec), plus the kinds of firmware image a model names.
//
// A model is immutable and is compared by identity: a model equals only itself,
// its hash follows its address, and a model made from another one's fields is a
// different model even when every field agrees. Code that must recognise one
// particular model compares the records, never a device type or display name.
// Models can be neither copied nor assigned, so `auto m = SOME_MODEL();` does not
// compile by accident; keep them by reference or pointer. A new, distinct model
// is made explicitly from a set of fields:
//
//   DaderuvidDeviceModel::Fields f = BASE_MODEL().fields();
//   f.ble_adv_name = "NewName";
//   DaderuvidDeviceModel variant(std::move(f));     // variant != BASE_MODEL()
//
// A layout row is a plain immutable value: equal when both fields are equal,
// hashed from both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daderuvid/protocol/generated/dore.h"

namespace daderuvid {

// Kind of a firmware image. Text-valued: TYPE1 is "type1" ... RADIO is "radio".
// The catalogue only stores these; nothing compares or reads them further.
class FirmwareType {
 public:
  static const FirmwareType TYPE1;
  static const FirmwareType TYPE2;
  static const FirmwareType TYPE3;
  static const FirmwareType TYPE4;
  static const FirmwareType RADIO;

  // The member's text value ("type1").
  constexpr std::string_view value() const noexcept { return ENTRIES[position_].value; }
  // The member's identifier ("TYPE1").
  constexpr std::string_view name() const noexcept { return ENTRIES[position_].name; }
  // The 0-based declaration position.
  constexpr std::int64_t index() const noexcept { return position_; }

  // Every member in declaration order.
  static constexpr std::array<FirmwareType, 5> members() noexcept {
    return {FirmwareType(0), FirmwareType(1), FirmwareType(2), FirmwareType(3), FirmwareType(4)};
  }

  friend constexpr bool operator==(FirmwareType a, FirmwareType b) noexcept { return a.position_ == b.position_; }

 private:
  struct Entry {
    std::string_view name;
    std::string_view value;
  };
  static constexpr Entry ENTRIES[] = {
      {"TYPE1", "type1"}, {"TYPE2", "type2"}, {"TYPE3", "type3"}, {"TYPE4", "type4"}, {"RADIO", "radio"}};

  constexpr explicit FirmwareType(std::uint8_t position) noexcept : position_(position) {}
  std::uint8_t position_;
};

inline constexpr FirmwareType FirmwareType::TYPE1{0};
inline constexpr FirmwareType FirmwareType::TYPE2{1};
inline constexpr FirmwareType FirmwareType::TYPE3{2};
inline constexpr FirmwareType FirmwareType::TYPE4{3};
inline constexpr FirmwareType FirmwareType::RADIO{4};

// One rig layout: the layout the rig runs as, and the device types of all its
// units, the master's own type first, then the modules in the order in which a
// matched rig lists them (a type may occur more than once).
class DeviceSetupSpec {
 public:
  DeviceSetupSpec(DdvSetup setup, std::vector<DdvDevice> devices) : setup_(setup), devices_(std::move(devices)) {}

  DdvSetup setup() const noexcept { return setup_; }
  const std::vector<DdvDevice>& devices() const noexcept { return devices_; }

  friend bool operator==(const DeviceSetupSpec&, const DeviceSetupSpec&) = default;

  // Made from the layout's value and every device value in order.
  std::size_t hash() const noexcept;

 private:
  DdvSetup setup_;
  std::vector<DdvDevice> devices_;
};

// One equipment model. See the top of this file for identity and copies.
class DaderuvidDeviceModel {
 public:
  // A text field without a default: a designated initialiser that leaves it
  // out does not compile.
  class RequiredText {
   public:
    RequiredText(std::string text) : text_(std::move(text)) {}
    RequiredText(std::string_view text) : text_(text) {}
    RequiredText(const char* text) : text_(text) {}
    const std::string& str() const noexcept { return text_; }

   private:
    std::string text_;
  };

  // Every field of a model, in declaration order. The first eight have no
  // default (device_type has none either: an enumeration member must be named).
  struct Fields {
    RequiredText ble_adv_name;      // advertised local name, compared exactly; empty: never advertises
    RequiredText display_name;      // the name for people
    DdvDevice device_type;          // the type on the CAN bus and in layouts
    RequiredText service_uuid;      // GATT service, 36 lower-case characters; empty: no radio
    RequiredText data_write_uuid;   // command frames are written here
    RequiredText data_read_uuid;    // reply frames arrive as notifications here
    RequiredText ioctl_write_uuid;  // I/O-control writes
    RequiredText ioctl_read_uuid;   // I/O-control replies
    std::optional<std::vector<DdvDevice>> pairable_devices = std::nullopt;
    std::optional<std::string> device_library = std::nullopt;  // codec family, "LibHeadModule" ...
    std::optional<std::string> device_firmware_name = std::nullopt;
    std::vector<DeviceSetupSpec> device_setups = {};  // layouts this model masters, in matching order
    std::optional<std::string> minimum_main_version = std::nullopt;   // dotted decimal text, "0.31"
    std::optional<std::string> minimum_radio_version = std::nullopt;  // dotted decimal text
    std::optional<FirmwareType> main_firmware_type = std::nullopt;
    std::optional<FirmwareType> radio_firmware_type = std::nullopt;
    std::optional<FirmwareType> bootlader_firmware_type = std::nullopt;  // sic: the field's own name
  };

  explicit DaderuvidDeviceModel(Fields fields) : fields_(std::move(fields)) {}

  DaderuvidDeviceModel(const DaderuvidDeviceModel&) = delete;
  DaderuvidDeviceModel& operator=(const DaderuvidDeviceModel&) = delete;

  const std::string& ble_adv_name() const noexcept { return fields_.ble_adv_name.str(); }
  const std::string& display_name() const noexcept { return fields_.display_name.str(); }
  DdvDevice device_type() const noexcept { return fields_.device_type; }
  const std::string& service_uuid() const noexcept { return fields_.service_uuid.str(); }
  const std::string& data_write_uuid() const noexcept { return fields_.data_write_uuid.str(); }
  const std::string& data_read_uuid() const noexcept { return fields_.data_read_uuid.str(); }
  const std::string& ioctl_write_uuid() const noexcept { return fields_.ioctl_write_uuid.str(); }
  const std::string& ioctl_read_uuid() const noexcept { return fields_.ioctl_read_uuid.str(); }
  const std::optional<std::vector<DdvDevice>>& pairable_devices() const noexcept { return fields_.pairable_devices; }
  const std::optional<std::string>& device_library() const noexcept { return fields_.device_library; }
  const std::optional<std::string>& device_firmware_name() const noexcept { return fields_.device_firmware_name; }
  const std::vector<DeviceSetupSpec>& device_setups() const noexcept { return fields_.device_setups; }
  const std::optional<std::string>& minimum_main_version() const noexcept { return fields_.minimum_main_version; }
  const std::optional<std::string>& minimum_radio_version() const noexcept { return fields_.minimum_radio_version; }
  std::optional<FirmwareType> main_firmware_type() const noexcept { return fields_.main_firmware_type; }
  std::optional<FirmwareType> radio_firmware_type() const noexcept { return fields_.radio_firmware_type; }
  std::optional<FirmwareType> bootlader_firmware_type() const noexcept { return fields_.bootlader_firmware_type; }

  // A copy of every field, from which a distinct model can be made.
  Fields fields() const { return fields_; }

  // Identity: a model equals only itself.
  friend bool operator==(const DaderuvidDeviceModel& a, const DaderuvidDeviceModel& b) noexcept { return &a == &b; }

 private:
  const Fields fields_;
};

}  // namespace daderuvid

template <>
struct std::hash<daderuvid::DeviceSetupSpec> {
  std::size_t operator()(const daderuvid::DeviceSetupSpec& spec) const noexcept { return spec.hash(); }
};

// Follows identity, like equality.
template <>
struct std::hash<daderuvid::DaderuvidDeviceModel> {
  std::size_t operator()(const daderuvid::DaderuvidDeviceModel& model) const noexcept {
    return std::hash<const daderuvid::DaderuvidDeviceModel*>{}(&model);
  }
};
