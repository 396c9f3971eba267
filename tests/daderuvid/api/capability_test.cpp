/*
 * Checks the list of capabilities and the set that capabilities_of gives for each device model.
 * The expected sets are built from two small bases, one for heads and one for moving units, to
 * which a row adds what its group has on top. Tripods and the models with no capabilities spell
 * out their sets. The last test changes a single field of a known model to show that the library
 * name alone can empty the result.
 */
#include "daderuvid/api/capability.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/models.h"

namespace daderuvid {
namespace {

using C = Capability;

TEST(Capability, MembersLabelsAndForms) {
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"POSITION", "position"}, {"STORED_POSE", "storedPose"}, {"MANUAL_DRIVE", "manualDrive"},
      {"FOCUS", "focus"},       {"SETTINGS", "settings"},      {"TARGET", "target"},
      {"TRIPOD_LEVEL", "tripodLevel"},
  };
  const auto members = Capability::members();
  // The loop indexes expected by the position in members, so a size mismatch has to stop the test
  // before it reads past the end.
  ASSERT_EQ(members.size(), expected.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(members[i].name(), expected[i].first);
    EXPECT_EQ(members[i].label(), expected[i].second);
    EXPECT_EQ(members[i].text(), expected[i].second);
    EXPECT_TRUE(members[i].is_proven());
  }
  EXPECT_EQ(to_plain(C::STORED_POSE), "stored_pose");  // the JSON form is the name, not the label
  EXPECT_EQ(to_plain(C::TRIPOD_LEVEL), "tripod_level");
}

// What the heads below share. The pan module has exactly this set; other heads add FOCUS, and
// those with point mode also TARGET.
const CapabilitySet HEAD_BASE{C::POSITION, C::STORED_POSE, C::MANUAL_DRIVE, C::SETTINGS};

// The set is taken by value, so the shared base stays as it was for the next row.
CapabilitySet with(CapabilitySet set, std::initializer_list<Capability> more) {
  set.insert(more);
  return set;
}

TEST(CapabilitiesOf, PerModel) {
  struct Row {
    // Only a reference is kept, so the model a row names must outlive the table.
    const DaderuvidDeviceModel& model;
    CapabilitySet expected;
  };
  const CapabilitySet point_head = with(HEAD_BASE, {C::FOCUS, C::TARGET});
  // Has no POSITION: dollies use it as it stands, while slide modules and jibs add POSITION.
  const CapabilitySet moving_base{C::STORED_POSE, C::MANUAL_DRIVE, C::SETTINGS};
  const std::vector<Row> rows = {
      // the six heads with point mode, by device type
      {RIRE_VEDO(), point_head},
      {RIRE_VEDO_NEW_BLE(), point_head},
      {RIRE_VEDO_PRO(), point_head},
      {RIRE_VEDO_V2(), point_head},
      {RIRE_VEDO_PRO_V2(), point_head},
      {RIRE_VEDO_PRO_V2_NEW_BLE(), point_head},
      {RIRE_VEDO_V3(), point_head},
      {RIRE_VEDO_PRO_V3(), point_head},
      {RIRE_VEDO_PRO_V3_NEW_BLE(), point_head},
      // heads without point mode
      {ZUDA_REZ(), with(HEAD_BASE, {C::FOCUS})},
      {ZUDA_REZ_FM(), with(HEAD_BASE, {C::FOCUS})},
      {DED_IRI(), HEAD_BASE},  // the pan module: no focus either
      // slide modules and jibs
      {ZUVOVA_ZUV(), with(moving_base, {C::POSITION})},
      {SLIDE_MODULE_V3(), with(moving_base, {C::POSITION})},
      {VEV_ADA_V3(), with(moving_base, {C::POSITION})},
      {JIB_DARUVUZ_V3(), with(moving_base, {C::POSITION})},
      // dollies: no position
      {RUDOD_IDA(), moving_base},
      {DUDER_UZED_V2(), moving_base},
      {DUZAZ_IZ(), moving_base},
      // tripods
      {DORIRO_Z(), {C::SETTINGS, C::TRIPOD_LEVEL}},
      {DORIRO_Z_RAPID(), {C::SETTINGS, C::TRIPOD_LEVEL}},
      // the focus motor family, whatever the device type
      {DORAZ_OVIR_PRO(), {}},
      {FOCUS_MODULE_V3(), {}},
      {PAN_MODULE_V3(), {}},
      // no protocol library
      {VISION_MODULE(), {}},
      {TEST_DEVICE(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model.display_name());
    EXPECT_EQ(capabilities_of(row.model), row.expected);
    // Asking twice must give equal sets, so a call may not depend on an earlier one.
    EXPECT_EQ(capabilities_of(row.model), capabilities_of(row.model));
  }
}

// The fields are copied from a head that has the full point-mode set, and only the library name is
// changed. An unknown name therefore has to give an empty set without throwing, even though the
// device type is a known one.
TEST(CapabilitiesOf, AnUnknownLibraryNameGivesTheEmptySet) {
  DaderuvidDeviceModel::Fields fields = RIRE_VEDO_V3().fields();
  fields.device_library = "LibSomethingElse";
  const DaderuvidDeviceModel unknown(std::move(fields));
  EXPECT_TRUE(capabilities_of(unknown).empty());
}

}  // namespace
}  // namespace daderuvid
