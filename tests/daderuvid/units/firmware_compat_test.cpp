// Version ordering and the per-unit firmware check.

#include <gtest/gtest.h>

#include "daderuvid/devices/firmware_compat.h"
#include "daderuvid/devices/models.h"
#include "daderuvid/devices/registry.h"
#include "tests/daderuvid/units/units_fixture.h"

namespace daderuvid {
namespace {

using testing::Adv;
using testing::unit;

TEST(FirmwareVersions, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const Case cases[] = {
      {"1.10", "1.9", 1},
      {"1.9", "1.10", -1},
      {"0.5", "0.31", -1},
      {"1", "1.0.0", 0},
      {"2", "1.99", 1},
      {"0.120", "0.120", 0},
      {"0.99", "0.120", -1},
      {"", "0", 0},
      {"", "0.1", -1},
      {"1..2", "1.0.2", 0},
      {"1.", "1.0", 0},
      {".1", "0.1", 0},
      {"1.a", "1.0", 0},
      {"1.2a", "1.0", 0},
      {"1.1_0", "1.0", 0},
      {"1.1 0", "1.0", 0},
      {"1.+", "1.0", 0},
      {" 2 ", "2", 0},
      {"\t2\n", "2", 0},
      {"+3", "3", 0},
      {"-1", "0", -1},
      {"007", "7", 0},
      {"0.-2", "0.-3", 1},
      {"9223372036854775808", "0", 0},  // past the 64-bit range: counts as 0
      {"9223372036854775807", "0", 1},
      {"-9223372036854775808", "0", -1},
      {"-9223372036854775809", "0", 0},
      {"99999999999999999999999", "0", 0},
      {"0.00000000000000000000001", "0.1", 0},  // many leading zeros: still 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_firmware_versions(c.a, c.b), c.result) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(compare_firmware_versions(c.b, c.a), -c.result) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(FirmwareCheck, BelowMinimumAndText) {
  struct Case {
    FirmwareCheck check;
    bool below;
    const char* text;
  };
  const Case cases[] = {
      {{"main", "0.30", "0.31"}, true, "main 0.30 (at least 0.31) \u2014 OLD"},
      {{"main", "0.31", "0.31"}, false, "main 0.31 (at least 0.31)"},
      {{"main", "0.32", "0.31"}, false, "main 0.32 (at least 0.31)"},
      {{"radio", "0.34", std::nullopt}, false, "radio 0.34"},
      {{"radio", "0.0", std::nullopt}, false, "radio 0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.check.is_below_minimum(), c.below) << c.text;
    EXPECT_EQ(c.check.text(), c.text);
  }
}

TEST(FirmwareCompatibility, OfAUnit) {
  struct Case {
    const DaderuvidDeviceModel* model;
    Adv adv;
    bool supported;
    std::size_t outdated;
    const char* text;
  };
  const Case cases[] = {
      {&RIRE_VEDO_V3(), Adv{.device_major = 0, .device_minor = 31, .esp32_major = 0, .esp32_minor = 34}, true, 0,
       "compatible (main 0.31 (at least 0.31), radio 0.34 (at least 0.34))"},
      {&RIRE_VEDO_V3(), Adv{.device_major = 0, .device_minor = 30, .esp32_major = 0, .esp32_minor = 33}, false, 2,
       "update required: main 0.30 (at least 0.31) \u2014 OLD, radio 0.33 (at least 0.34) \u2014 OLD"},
      {&RIRE_VEDO_V3(), Adv{.device_major = 1, .device_minor = 0, .esp32_major = 0, .esp32_minor = 33}, false, 1,
       "update required: radio 0.33 (at least 0.34) \u2014 OLD"},
      // 99 is smaller than 120: parts are whole numbers, not decimal fractions.
      {&ZUDA_REZ(), Adv{.device_major = 0, .device_minor = 99, .esp32_major = 0, .esp32_minor = 40}, false, 1,
       "update required: main 0.99 (at least 0.120) \u2014 OLD"},
      {&VISION_MODULE(), Adv{}, true, 0, "compatible (main 0.0, radio 0.0)"},
  };
  for (const Case& c : cases) {
    const FirmwareCompatibility fc = FirmwareCompatibility::of(*unit("id", *c.model, c.adv));
    EXPECT_EQ(fc.is_supported(), c.supported) << c.text;
    EXPECT_EQ(fc.outdated().size(), c.outdated) << c.text;
    EXPECT_EQ(fc.outdated().empty(), fc.is_supported());
    EXPECT_EQ(fc.text(), c.text);
  }
  const FirmwareCompatibility both = FirmwareCompatibility::of(
      *unit("id", RIRE_VEDO_V3(), Adv{.device_major = 0, .device_minor = 1, .esp32_major = 0, .esp32_minor = 1}));
  ASSERT_EQ(both.outdated().size(), 2u);
  EXPECT_EQ(both.outdated()[0].label, "main");
  EXPECT_EQ(both.outdated()[1].label, "radio");
  EXPECT_EQ(both.main, (FirmwareCheck{"main", "0.1", "0.31"}));
}

}  // namespace
}  // namespace daderuvid
