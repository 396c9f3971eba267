/*
 * Checks the three value types that the device catalogue is built from. Compile-time assertions
 * pin down what callers may not do: copy or assign a model, write through its accessors, or leave
 * out a required field. The tests then build models from one set of sample fields to show that two
 * models with equal fields still compare unequal. DeviceSetupSpec is held to the opposite rule,
 * with equality and hash taken from its content, and FirmwareType to a fixed member order and
 * fixed texts.
 */
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/model_type.h"
#include "tests/daderuvid/devices/model_fields.h"

namespace daderuvid {
namespace {

using testing_models::differing_fields;
using D = DdvDevice;
using S = DdvSetup;

// A model is read-only after it is made, and cannot be copied into another
// object by accident (that would silently break identity comparisons).
static_assert(!std::is_copy_assignable_v<DaderuvidDeviceModel>);
static_assert(!std::is_move_assignable_v<DaderuvidDeviceModel>);
static_assert(!std::is_copy_constructible_v<DaderuvidDeviceModel>);
// The doubled parentheses make decltype yield the value category of the call, so a const reference
// refuses the assignment. An accessor changed to return a plain std::string would fail here as
// well, because a class temporary accepts assignment.
static_assert(!std::is_assignable_v<decltype((std::declval<const DaderuvidDeviceModel&>().ble_adv_name())),
                                    std::string>);
static_assert(!std::is_assignable_v<decltype((std::declval<const DaderuvidDeviceModel&>().device_setups())),
                                    std::vector<DeviceSetupSpec>>);
static_assert(!std::is_assignable_v<decltype((std::declval<const DeviceSetupSpec&>().devices())),
                                    std::vector<DdvDevice>>);

// The first eight fields have no default: leaving one out does not compile.
template <class F>
concept can_omit_advertised_name = requires {
  F{.display_name = "x", .device_type = DdvDevice::NONE, .service_uuid = "", .data_write_uuid = "",
    .data_read_uuid = "", .ioctl_write_uuid = "", .ioctl_read_uuid = ""};
};
// The braces depend on F and sit inside a requires-expression, so a field list that does not
// compile makes the concept false instead of stopping the build.
template <class F>
concept can_omit_device_type = requires {
  F{.ble_adv_name = "x", .display_name = "x", .service_uuid = "", .data_write_uuid = "", .data_read_uuid = "",
    .ioctl_write_uuid = "", .ioctl_read_uuid = ""};
};
// The control for the two concepts above: it names exactly the eight required fields and must be
// true. Without it, a renamed field would make the negative assertions pass for the wrong reason.
template <class F>
concept can_omit_optional_fields = requires {
  F{.ble_adv_name = "x", .display_name = "x", .device_type = DdvDevice::NONE, .service_uuid = "",
    .data_write_uuid = "", .data_read_uuid = "", .ioctl_write_uuid = "", .ioctl_read_uuid = ""};
};
static_assert(!can_omit_advertised_name<DaderuvidDeviceModel::Fields>);
static_assert(!can_omit_device_type<DaderuvidDeviceModel::Fields>);
static_assert(can_omit_optional_fields<DaderuvidDeviceModel::Fields>);

// Returns a fresh set on each call. Every optional field except the bootloader type is filled, so
// a field lost on the way through a model shows up as a difference.
DaderuvidDeviceModel::Fields sample_fields() {
  return {
      .ble_adv_name = "Sample1",
      .display_name = "Sample",
      .device_type = D::RIRE_VEDO_V3,
      .service_uuid = "4baee7eb-2122-4502-98e9-1ee792bd0000",
      .data_write_uuid = "w",
      .data_read_uuid = "r",
      .ioctl_write_uuid = "iw",
      .ioctl_read_uuid = "ir",
      .pairable_devices = std::vector<DdvDevice>{D::ZUDA_REZ},
      .device_library = "LibHeadModule",
      .device_firmware_name = "sample",
      .device_setups = {DeviceSetupSpec(S::PAN_TILT, {D::RIRE_VEDO_V3})},
      .minimum_main_version = "0.120",
      .minimum_radio_version = "0.34",
      .main_firmware_type = FirmwareType::TYPE1,
      .radio_firmware_type = FirmwareType::RADIO,
      .bootlader_firmware_type = std::nullopt,
  };
}

TEST(DeviceModel, OmittedOptionalFieldsAreAbsentOrEmpty) {
  const DaderuvidDeviceModel model({.ble_adv_name = "A", .display_name = "B", .device_type = D::TRIPOD,
                                    .service_uuid = "", .data_write_uuid = "", .data_read_uuid = "",
                                    .ioctl_write_uuid = "", .ioctl_read_uuid = ""});
  // An optional list that was not given is absent, which is distinct from a list that is present
  // and empty. The layout rows have no absent state and are simply empty.
  EXPECT_FALSE(model.pairable_devices().has_value());
  EXPECT_FALSE(model.device_library().has_value());
  EXPECT_FALSE(model.device_firmware_name().has_value());
  EXPECT_TRUE(model.device_setups().empty());
  EXPECT_FALSE(model.minimum_main_version().has_value());
  EXPECT_FALSE(model.minimum_radio_version().has_value());
  EXPECT_FALSE(model.main_firmware_type().has_value());
  EXPECT_FALSE(model.radio_firmware_type().has_value());
  EXPECT_FALSE(model.bootlader_firmware_type().has_value());
}

TEST(DeviceModel, EqualityIsIdentityEvenWhenEveryFieldAgrees) {
  const DaderuvidDeviceModel model(sample_fields());
  // Models cannot be copied, so a second one with the same content has to be built from the first
  // one's fields().
  const DaderuvidDeviceModel same_fields(model.fields());
  EXPECT_TRUE(model == model);
  EXPECT_TRUE(differing_fields(model, same_fields).empty());
  EXPECT_FALSE(model == same_fields);
  EXPECT_TRUE(model != same_fields);

  // The way to derive a variant: copy the fields, edit the copy, and move it into a new model.
  DaderuvidDeviceModel::Fields edited = model.fields();
  edited.ble_adv_name = "Sample2";
  const DaderuvidDeviceModel variant(std::move(edited));
  EXPECT_FALSE(variant == model);
  EXPECT_EQ(differing_fields(model, variant), std::vector<std::string>{"ble_adv_name"});
  EXPECT_EQ(variant.device_type(), model.device_type());
}

TEST(DeviceModel, EditingCopiedFieldsLeavesTheModelUnchanged) {
  const DaderuvidDeviceModel model(sample_fields());
  DaderuvidDeviceModel::Fields copy = model.fields();
  copy.display_name = "Changed";
  copy.device_setups.clear();
  // The arrow needs the optional to hold a list, which sample_fields() guarantees; on an absent
  // list this would be undefined behaviour.
  copy.pairable_devices->push_back(D::TRIPOD);
  EXPECT_EQ(model.display_name(), "Sample");
  EXPECT_EQ(model.device_setups().size(), 1u);
  EXPECT_EQ(model.pairable_devices(), std::vector<DdvDevice>{D::ZUDA_REZ});
}

TEST(DeviceModel, HashFollowsIdentity) {
  const DaderuvidDeviceModel a(sample_fields());
  const DaderuvidDeviceModel b(a.fields());
  const std::hash<DaderuvidDeviceModel> h;
  // Only stability for one object is asserted. A hash may collide, so nothing is claimed about
  // h(a) against h(b).
  EXPECT_EQ(h(a), h(a));
  // The set holds pointers and so compares addresses: equal fields do not merge a and b.
  std::unordered_set<const DaderuvidDeviceModel*> seen{&a, &b};
  EXPECT_EQ(seen.size(), 2u);
}

TEST(DeviceSetupSpec, EqualWhenBothFieldsAreEqualWithTheSameHash) {
  const DeviceSetupSpec a(S::PAN_TILT_AND_SLIDE, {D::RIRE_VEDO_V3, D::ZUVOVA_ZUV, D::ZUDA_REZ});
  const DeviceSetupSpec b(S::PAN_TILT_AND_SLIDE, {D::RIRE_VEDO_V3, D::ZUVOVA_ZUV, D::ZUDA_REZ});
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<DeviceSetupSpec>{}(a), std::hash<DeviceSetupSpec>{}(b));

  struct Case {
    const char* what;
    DeviceSetupSpec other;
  };
  // Each case departs from a in a single respect. Together they show that the modules are compared
  // as a sequence, where order, length and repeats all count, and not as a set.
  const std::vector<Case> different = {
      {"other layout", DeviceSetupSpec(S::PAN_TILT, {D::RIRE_VEDO_V3, D::ZUVOVA_ZUV, D::ZUDA_REZ})},
      {"modules in another order", DeviceSetupSpec(S::PAN_TILT_AND_SLIDE, {D::RIRE_VEDO_V3, D::ZUDA_REZ, D::ZUVOVA_ZUV})},
      {"one module fewer", DeviceSetupSpec(S::PAN_TILT_AND_SLIDE, {D::RIRE_VEDO_V3, D::ZUVOVA_ZUV})},
      {"a repeated module", DeviceSetupSpec(S::PAN_TILT_AND_SLIDE, {D::RIRE_VEDO_V3, D::ZUVOVA_ZUV, D::ZUDA_REZ, D::ZUDA_REZ})},
  };
  for (const Case& c : different) EXPECT_NE(a, c.other) << c.what;
}

TEST(DeviceSetupSpec, HashedSetsHoldEachRowOnce) {
  // Four rows go in, but the third repeats the first in both layout and modules, so three remain.
  std::unordered_set<DeviceSetupSpec> rows{
      DeviceSetupSpec(S::PAN_ONLY, {D::ZUDA_REZ}),
      DeviceSetupSpec(S::TILT_ONLY, {D::ZUDA_REZ}),
      DeviceSetupSpec(S::PAN_ONLY, {D::ZUDA_REZ}),
      DeviceSetupSpec(S::PAN_TILT, {D::ZUDA_REZ, D::ZUDA_REZ}),
  };
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows.contains(DeviceSetupSpec(S::TILT_ONLY, {D::ZUDA_REZ})));
  // One ZUDA_REZ and two of them are different rows, even under the same layout.
  EXPECT_FALSE(rows.contains(DeviceSetupSpec(S::TILT_ONLY, {D::ZUDA_REZ, D::ZUDA_REZ})));
}

TEST(FirmwareType, MembersInDeclarationOrderWithTextValues) {
  std::vector<std::string> names, values;
  std::vector<std::int64_t> positions;
  for (FirmwareType t : FirmwareType::members()) {
    names.emplace_back(t.name());
    values.emplace_back(t.value());
    // Positions count from 0, so RADIO has index 4 and is also members()[4]. Inserting or
    // reordering a member breaks these expectations.
    positions.push_back(t.index());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"TYPE1", "TYPE2", "TYPE3", "TYPE4", "RADIO"}));
  EXPECT_EQ(values, (std::vector<std::string>{"type1", "type2", "type3", "type4", "radio"}));
  EXPECT_EQ(positions, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(FirmwareType::RADIO, FirmwareType::members()[4]);
  EXPECT_NE(FirmwareType::TYPE1, FirmwareType::TYPE2);
}

}  // namespace
}  // namespace daderuvid
