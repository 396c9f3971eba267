/*
 * Checks how an Info record is put together from a head unit and its parts, and how it is then
 * written as text and as JSON. Two helpers build one shared example, which the tests read as it is
 * or copy and alter. Axes and capabilities come out sorted by name while modules keep the order
 * they were given in. The text form is a short summary, and the JSON form carries the full set of
 * fields.
 */
#include "daderuvid/api/info.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/devices/models.h"
#include "daderuvid/failures.h"
#include "tests/daderuvid/units/units_fixture.h"

namespace daderuvid {
namespace {

using testing::Adv;
using testing::unit;

// Each byte keeps its leading zero, so 0x0A gives 0A, and colons stand between bytes, not after
// the last. The length is not fixed at six: two bytes give 00:FF.
TEST(MacText, TwoUpperCaseDigitsPerByteJoinedByColons) {
  const std::vector<std::int64_t> mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  EXPECT_EQ(mac_text(mac), "0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(mac_text(std::vector<std::int64_t>{0x00, 0xFF}), "00:FF");
  EXPECT_EQ(mac_text(std::vector<std::int64_t>{}), "");
}

// The radio's minor version is a parameter so that a test can put it below the minimum. The two
// version pairs are separate: device 1 and 38 become firmware 1.38, esp32 0 and 40 become radio
// firmware 0.40.
Adv head_adv(std::int64_t radio_minor = 40) {
  Adv adv;
  adv.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  adv.device_major = 1;
  adv.device_minor = 38;
  adv.esp32_major = 0;
  adv.esp32_minor = radio_minor;
  return adv;
}

// The axes go in out of name order, with JIB_PAN last, so a test that reads this record also sees
// the sorting.
Info head_info() {
  const DeviceRef head = unit("head", RIRE_VEDO_V3(), head_adv());
  const DeviceRef slide = unit("slide", ZUVOVA_ZUV_FM());
  return Info::of(*head, {.layout = DdvSetup::PAN_TILT_AND_SLIDE,
                          .modules = {slide},
                          .axes = {RigAxis::PAN, RigAxis::TILT, RigAxis::SLIDE, RigAxis::JIB_PAN},
                          .capabilities = capabilities_of(RIRE_VEDO_V3())});
}

TEST(Info, BuiltFromTheUnitRecordAndTheParts) {
  const Info info = head_info();
  EXPECT_EQ(info.name, "RireVEDO V3");
  EXPECT_EQ(info.mac, "0A:1B:2C:3D:4E:5F");
  EXPECT_EQ(info.firmware, "1.38");
  EXPECT_EQ(info.radio_firmware, "0.40");
  EXPECT_TRUE(info.firmware_ok);
  EXPECT_EQ(info.layout, std::optional<DdvSetup>(DdvSetup::PAN_TILT_AND_SLIDE));
  // The module is listed by its model's name, not by the name "slide" its unit was made with.
  EXPECT_EQ(info.modules, std::vector<std::string>{"ZuvovaZUV V3"});
  EXPECT_EQ(info.axes, (std::vector<RigAxis>{RigAxis::JIB_PAN, RigAxis::PAN, RigAxis::SLIDE, RigAxis::TILT}));
  EXPECT_EQ(info.capabilities,
            (std::vector<Capability>{Capability::FOCUS, Capability::MANUAL_DRIVE, Capability::POSITION,
                                     Capability::SETTINGS, Capability::STORED_POSE, Capability::TARGET}));
}

TEST(Info, SortsByMemberNameAndKeepsTheModuleOrder) {
  const DeviceRef head = unit("head", RIRE_VEDO_V3(), head_adv());
  const Info info = Info::of(*head, {.layout = std::nullopt,
                                     .modules = {unit("b", ZUVOVA_ZUV_FM()), unit("a", RUDOD_IDA())},
                                     .axes = {RigAxis::TILT, RigAxis::JIB_TILT, RigAxis::FOCUS, RigAxis::JIB_PAN},
                                     .capabilities = {Capability::TRIPOD_LEVEL, Capability::SETTINGS}});
  EXPECT_EQ(info.axes, (std::vector<RigAxis>{RigAxis::FOCUS, RigAxis::JIB_PAN, RigAxis::JIB_TILT, RigAxis::TILT}));
  EXPECT_EQ(info.capabilities, (std::vector<Capability>{Capability::SETTINGS, Capability::TRIPOD_LEVEL}));
  // Sorting would put RudodIDA first, and so would sorting by the unit names b and a, so this
  // result shows that the given order is kept.
  EXPECT_EQ(info.modules, (std::vector<std::string>{"ZuvovaZUV V3", "RudodIDA V1"}));
  // A null module reference is refused with an exception, not skipped.
  EXPECT_THROW(Info::of(*head, {.layout = std::nullopt, .modules = {nullptr}, .axes = {}, .capabilities = {}}),
               ArgumentError);
}

// The radio version 0.33 is one step below the minimum 0.34, while the device firmware stays at
// 1.38, so the radio alone turns firmware_ok false.
TEST(Info, ARadioBelowItsMinimumIsNotOkAndTheTextDoesNotChange) {
  const DeviceRef old_radio = unit("head", RIRE_VEDO_V3(), head_adv(33));  // radio minimum 0.34
  const Info ok = head_info();
  const Info info = Info::of(*old_radio, {.layout = DdvSetup::PAN_TILT_AND_SLIDE,
                                          .modules = {unit("slide", ZUVOVA_ZUV_FM())},
                                          .axes = {},
                                          .capabilities = {}});
  EXPECT_FALSE(info.firmware_ok);
  // This record also has empty axes and capabilities, so equal texts show that the text form uses
  // neither of them, nor the radio version or the firmware verdict.
  EXPECT_EQ(info.text(), ok.text());
}

TEST(Info, TextForm) {
  EXPECT_EQ(head_info().text(),
            "RireVEDO V3 0A:1B:2C:3D:4E:5F \u00b7 firmware 1.38 \u00b7 layout pan_tilt_and_slide \u00b7 modules "
            "ZuvovaZUV V3");
  // The fields of a finished record can be set directly. That bypasses Info::of, so module names
  // need no units behind them here.
  Info bare = head_info();
  bare.layout = std::nullopt;
  bare.modules = {};
  EXPECT_EQ(bare.text(), "RireVEDO V3 0A:1B:2C:3D:4E:5F \u00b7 firmware 1.38 \u00b7 layout none \u00b7 modules none");
  bare.modules = {"A", "B"};
  EXPECT_EQ(bare.text(), "RireVEDO V3 0A:1B:2C:3D:4E:5F \u00b7 firmware 1.38 \u00b7 layout none \u00b7 modules A, B");
}

TEST(Info, JsonForm) {
  const Info info = head_info();
  EXPECT_EQ(info.to_json(),
            R"({"name": "RireVEDO V3", "mac": "0A:1B:2C:3D:4E:5F", "firmware": "1.38", "radio_firmware": "0.40", )"
            R"("firmware_ok": true, "layout": "pan_tilt_and_slide", "modules": ["ZuvovaZUV V3"], )"
            R"("axes": ["jib_pan", "pan", "slide", "tilt"], )"
            R"("capabilities": ["focus", "manual_drive", "position", "settings", "stored_pose", "target"]})");
  Info bare = info;
  bare.layout = std::nullopt;
  bare.modules = {};
  bare.axes = {};
  bare.capabilities = {Capability::TRIPOD_LEVEL};
  // An absent layout is null here, where the text form says "none". Empty lists stay on one line
  // as [], while a filled list puts each entry on its own line, two spaces deeper per level.
  EXPECT_EQ(bare.to_json({.indent = 2}),
            "{\n"
            "  \"name\": \"RireVEDO V3\",\n"
            "  \"mac\": \"0A:1B:2C:3D:4E:5F\",\n"
            "  \"firmware\": \"1.38\",\n"
            "  \"radio_firmware\": \"0.40\",\n"
            "  \"firmware_ok\": true,\n"
            "  \"layout\": null,\n"
            "  \"modules\": [],\n"
            "  \"axes\": [],\n"
            "  \"capabilities\": [\n"
            "    \"tripod_level\"\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace daderuvid
