/*
 * Checks the device model tables by object identity as well as by value: lookup by advertised name
 * must return the very object its accessor returns, so the tests compare addresses. The helper
 * differing_fields lists where a derived model departs from its base, so an unintended change in a
 * further field fails as well. The last test ties the lists together by requiring known_models()
 * to be their exact concatenation.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/firmware_models.h"
#include "daderuvid/devices/hand_models.h"
#include "daderuvid/devices/known_models.h"
#include "daderuvid/devices/models.h"
#include "tests/daderuvid/devices/model_fields.h"

namespace daderuvid {
namespace {

using testing_models::differing_fields;
using Accessor = const DaderuvidDeviceModel& (*)();
using Names = std::vector<std::string>;

// The loop binds by reference on purpose: a copy would yield the address of the loop variable, and
// no comparison with an accessor's object could hold. Order and duplicates are kept, so comparing
// two results tests both.
std::vector<const DaderuvidDeviceModel*> addresses(const ModelSequence& models) {
  std::vector<const DaderuvidDeviceModel*> out;
  for (const DaderuvidDeviceModel& m : models) out.push_back(&m);
  return out;
}

TEST(ExtraDevices, RenamedCopiesOfTheirBasesInOrder) {
  struct Case {
    Accessor variant;
    Accessor base;
    const char* adv_name;
    const char* service_uuid;
    const char* display_name;
  };
  // The rows stand in the order that EXTRA_DEVICES() must have, since expected_order is collected
  // from them; a new variant has to be inserted at its matching position.
  const std::vector<Case> cases = {
      {DUDERUZEDPRO_NEW_BLE, DUDER_UZED_PRO, "DiredAzAv", "4baee7eb-2122-4502-98e9-1ee792bd5480", "DuderUZED V1 PRO"},
      {DIRAZEVID2_NEW_BLE, RUDOD_IDA_V2, "DivazAru2", "4baee7eb-2122-4502-98e9-1ee792bd5491", "RudodIDA V2"},
      {ZUVOVAZUVV3, ZUVOVA_ZUV, "DaruRozE3", "4baee7eb-2122-4502-98e9-1ee792bd5592", "ZuvovaZUV V2"},
      {DUDERUZEDV2_NEW_BLE, DUDER_UZED_V2, "RizevOvE2", "4baee7eb-2122-4502-98e9-1ee792bd5502", "DuderUZED V2"},
  };
  std::vector<const DaderuvidDeviceModel*> expected_order;
  for (const Case& c : cases) {
    const DaderuvidDeviceModel& v = c.variant();
    expected_order.push_back(&v);
    EXPECT_FALSE(v == c.base()) << c.adv_name;
    // The names are compared as a vector, so their order counts too. Everything outside these two
    // fields, the display name included, is shared with the base.
    EXPECT_EQ(differing_fields(v, c.base()), (Names{"ble_adv_name", "service_uuid"})) << c.adv_name;
    EXPECT_EQ(v.ble_adv_name(), c.adv_name);
    EXPECT_EQ(v.service_uuid(), c.service_uuid);
    EXPECT_EQ(v.display_name(), c.display_name);
    EXPECT_EQ(v.device_type(), c.base().device_type());
    EXPECT_EQ(find_model_by_adv_name(c.adv_name), &v) << c.adv_name;
    // The base keeps its own name and is still found under it.
    EXPECT_EQ(find_model_by_adv_name(c.base().ble_adv_name()), &c.base()) << c.adv_name;
  }
  EXPECT_EQ(addresses(EXTRA_DEVICES()), expected_order);
}

TEST(ExtraDevices, DollyVariantsKeepTheirBasesCodecAndSingleRow) {
  for (Accessor a : {DUDERUZEDPRO_NEW_BLE, DIRAZEVID2_NEW_BLE, DUDERUZEDV2_NEW_BLE}) {
    const DaderuvidDeviceModel& v = a();
    EXPECT_EQ(v.device_library(), "LibDolly") << v.ble_adv_name();
    // ASSERT rather than EXPECT because the next line indexes the first row; a wrong count ends
    // the test here and the remaining variants go unchecked.
    ASSERT_EQ(v.device_setups().size(), 1u) << v.ble_adv_name();
    EXPECT_EQ(v.device_setups()[0], DeviceSetupSpec(DdvSetup::DOLLY_ONLY, {v.device_type()}));
  }
}

// The V3 in the accessor's name does not carry over to what the model reports: its display name
// and firmware name say V2, while the model displayed as V3 is a separate object with another
// advertised name.
TEST(ExtraDevices, ZuvovaZuvV3IsTheV2SliderNotTheV3Model) {
  const DaderuvidDeviceModel& v = ZUVOVAZUVV3();
  EXPECT_EQ(find_model_by_adv_name("DaruRozE3"), &v);
  EXPECT_NE(find_model_by_adv_name("DaruRozE3"), &ZUVOVA_ZUV_FM());
  EXPECT_EQ(v.display_name(), "ZuvovaZUV V2");
  EXPECT_EQ(v.device_firmware_name(), "zuvovaZuvV2");
  EXPECT_EQ(v.minimum_main_version(), "0.77");
  EXPECT_EQ(v.minimum_radio_version(), "0.32");
  EXPECT_EQ(v.pairable_devices(), std::vector<DdvDevice>{DdvDevice::ZUDA_REZ});
  EXPECT_EQ(ZUVOVA_ZUV_FM().ble_adv_name(), "ZeriRezOV");
  EXPECT_EQ(ZUVOVA_ZUV_FM().display_name(), "ZuvovaZUV V3");
}

TEST(HandDevices, GimbalModuleIsARireVedoV3UnderOtherNamesAndMinimums) {
  const DaderuvidDeviceModel& g = GIMBAL_MODULE_V1();
  EXPECT_EQ(differing_fields(g, RIRE_VEDO_V3()),
            (Names{"ble_adv_name", "display_name", "service_uuid", "device_firmware_name", "minimum_main_version",
                   "minimum_radio_version"}));
  EXPECT_EQ(g.ble_adv_name(), "RidiDevO1");
  EXPECT_EQ(g.display_name(), "Vizura Redazu V1");
  EXPECT_EQ(g.service_uuid(), "4baee7eb-2122-4502-98e9-1ee792bd5605");
  EXPECT_EQ(g.device_firmware_name(), "vizuraRedazuV1");
  EXPECT_EQ(g.minimum_main_version(), "0.3");
  EXPECT_EQ(g.minimum_radio_version(), "0.36");
  // Pins the base's side of both differences, 0.31 against 0.3 and 0.34 against 0.36, so a change
  // to the base's minimums is noticed here as well.
  EXPECT_EQ(RIRE_VEDO_V3().minimum_main_version(), "0.31");
  EXPECT_EQ(RIRE_VEDO_V3().minimum_radio_version(), "0.34");

  EXPECT_EQ(g.device_type(), DdvDevice::RIRE_VEDO_V3);
  EXPECT_EQ(g.device_library(), "LibHeadModule");
  EXPECT_EQ(g.main_firmware_type(), FirmwareType::TYPE1);
  EXPECT_EQ(g.radio_firmware_type(), FirmwareType::RADIO);
  EXPECT_FALSE(g.bootlader_firmware_type().has_value());
  EXPECT_FALSE(g.pairable_devices().has_value());
  EXPECT_EQ(g.device_setups().size(), 76u);

  EXPECT_EQ(addresses(HAND_DEVICES()), (std::vector<const DaderuvidDeviceModel*>{&g}));
  EXPECT_EQ(find_model_by_adv_name("RidiDevO1"), &g);
}

TEST(HandDevices, IsGimbalModuleTestsIdentityOnly) {
  EXPECT_TRUE(is_gimbal_module(GIMBAL_MODULE_V1()));
  EXPECT_FALSE(is_gimbal_module(RIRE_VEDO_V3()));
  // Built from the same fields, the copy equals the original in everything compared but lives at
  // another address, which separates an identity test from a comparison of values.
  const DaderuvidDeviceModel fresh_copy(GIMBAL_MODULE_V1().fields());
  EXPECT_TRUE(differing_fields(fresh_copy, GIMBAL_MODULE_V1()).empty());
  EXPECT_FALSE(is_gimbal_module(fresh_copy));
  int gimbals = 0;
  for (const DaderuvidDeviceModel& m : known_models()) gimbals += is_gimbal_module(m) ? 1 : 0;
  EXPECT_EQ(gimbals, 1);
  EXPECT_FALSE(is_gimbal_module(TEST_DEVICE()));
}

TEST(KnownModels, AllThenExtraThenHand) {
  std::vector<const DaderuvidDeviceModel*> expected = addresses(ALL_DEVICES());
  for (auto* m : addresses(EXTRA_DEVICES())) expected.push_back(m);
  for (auto* m : addresses(HAND_DEVICES())) expected.push_back(m);
  EXPECT_EQ(addresses(known_models()), expected);
  EXPECT_EQ(known_models().size(), 40u);
  // A set drops repeated addresses, so 40 here means that no model object appears in two lists;
  // the comparison above would still pass if one did.
  EXPECT_EQ(std::set<const DaderuvidDeviceModel*>(expected.begin(), expected.end()).size(), 40u);
}

}  // namespace
}  // namespace daderuvid
