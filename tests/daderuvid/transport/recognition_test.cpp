#include <gtest/gtest.h>

#include <string>

#include "daderuvid/transport/ble_core.h"
#include "tests/daderuvid/core/log_capture.h"

namespace daderuvid {
namespace {

const Bytes A{1};
const Bytes B{2};
const Bytes C{3};

TEST(UuidSuffix, Cases) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"", ""},
      {"ab-C", "abc"},
      {"00000000-0000-1000-8000-00805f9b34fb", "34fb"},
      {"00000000-0000-1000-8000-00805F9B34FB", "34fb"},
      {"4baee7eb-2122-4502-98e9-1ee792bd5602", "5602"},
      {"xy-z-w-q", "yzwq"},
      {"----", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(uuid_suffix(row.in), row.out) << row.in;
}

TEST(ServiceAdvData, RulesInOrder) {
  const std::string uuid = "4baee7eb-2122-4502-98e9-1ee792bd5602";
  struct Row {
    const char* what;
    ServiceData data;
    std::string service_uuid;
    std::optional<Bytes> want;
  };
  const Row rows[] = {
      {"empty map", {}, uuid, std::nullopt},
      {"empty service uuid takes the first entry", {{"x", A}, {"y", B}}, "", A},
      {"exact key (case ignored) beats an earlier suffix match",
       {{"0000-5602", A}, {"4BAEE7EB-2122-4502-98E9-1EE792BD5602", B}}, uuid, B},
      {"suffix rule picks the dashless key", {{"00000000-0000-1000-8000-00805f9b34fb", A},
                                               {"4baee7eb2122450298e91ee792bd5602", B}}, uuid, B},
      {"no key ends in the suffix: first entry", {{"other-1111", A}, {"other-2222", B}}, uuid, A},
      {"empty bytes come back as they are", {{uuid, Bytes{}}, {"z", C}}, uuid, Bytes{}},
  };
  for (const auto& row : rows) EXPECT_EQ(service_adv_data(row.data, row.service_uuid), row.want) << row.what;
}

TEST(LooksLikeDaderuvid, Cases) {
  const Bytes b12(12, 0), b13(13, 0), b14(14, 0);
  struct Row {
    const char* what;
    ServiceData data;
    bool want;
  };
  const Row rows[] = {
      {"empty", {}, false},
      {"13 bytes under a 16-bit base uuid", {{"0000fe9f-0000-1000-8000-00805f9b34fb", b13}}, true},
      {"upper case", {{"0000FE9F-0000-1000-8000-00805F9B34FB", b13}}, true},
      {"12 bytes", {{"0000fe9f-0000-1000-8000-00805f9b34fb", b12}}, false},
      {"14 bytes", {{"0000fe9f-0000-1000-8000-00805f9b34fb", b14}}, false},
      {"vendor uuid", {{"4baee7eb-2122-4502-98e9-1ee792bd5602", b13}}, false},
      {"any one entry passes", {{"4baee7eb-2122-4502-98e9-1ee792bd5602", b13}, {"180f", b12}, {"0000180f-34fb", b13}},
       true},
  };
  for (const auto& row : rows) EXPECT_EQ(detail::looks_like_daderuvid(row.data), row.want) << row.what;
}

TEST(VisionModuleStandIn, MacFromTheIdentifier) {
  struct Row {
    const char* id;
    std::vector<std::int64_t> mac;
  };
  const Row rows[] = {
      {"AA:BB:CC:DD:EE:FF", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}},
      {"12:34", {0, 0, 0, 0, 0x12, 0x34}},
      {"0123456789abcdef", {0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {"Device", {0, 0, 0, 0, 0xDE, 0xCE}},
      {"xyz", {0, 0, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& row : rows) EXPECT_EQ(detail::vision_module_stand_in(row.id).mac, row.mac) << row.id;
}

TEST(VisionModuleStandIn, EveryOtherFieldIsFixed) {
  const auto adv = detail::vision_module_stand_in("AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(adv.group_id, 0xFFFF);
  EXPECT_EQ(adv.setup, DdvSetup::NONE);
  EXPECT_EQ(adv.wifi_state, EspWifiState::NONE);
  EXPECT_EQ(adv.wifi_channel, 0);
  EXPECT_FALSE(adv.is_tilted || adv.old_slide_module_connected || adv.canbus_pairing_active);
  EXPECT_EQ(adv.device_firmware_version_major + adv.device_firmware_version_minor + adv.esp32_firmware_version_major +
                adv.esp32_firmware_version_minor,
            0);
}

TEST(AdvChanged, OnlyLayoutGroupAndPairingCount) {
  const auto base = detail::vision_module_stand_in("AA:BB:CC:DD:EE:FF");
  auto other = base;
  other.mac = {1, 2, 3, 4, 5, 6};
  other.device_firmware_version_major = 9;
  other.esp32_firmware_version_minor = 9;
  other.wifi_state = EspWifiState::GOT_IP;
  other.wifi_channel = 6;
  other.is_tilted = true;
  other.old_slide_module_connected = true;
  EXPECT_FALSE(adv_changed(base, other));

  auto group = base;
  group.group_id = 10;
  EXPECT_TRUE(adv_changed(base, group));
  auto setup = base;
  setup.setup = DdvSetup::PAN_TILT;
  EXPECT_TRUE(adv_changed(base, setup));
  auto pairing = base;
  pairing.canbus_pairing_active = true;
  EXPECT_TRUE(adv_changed(base, pairing));
}

TEST(SmoothRssi, Table) {
  struct Row {
    std::int64_t previous, reading;
    double factor;
    std::int64_t want;
  };
  const Row rows[] = {
      {-60, -61, 0.2, -60}, {-60, -64, 0.2, -60}, {-60, -65, 0.2, -61}, {-60, -70, 0.2, -62},
      {-60, -59, 0.2, -59}, {-61, -70, 0.2, -62}, {-127, -70, 0.2, -70}, {0, -70, 0.2, -70},
      {5, -70, 0.2, -70},   {-60, 0, 0.2, -60},   {-60, 3, 0.2, -60},    {-127, 0, 0.2, -127},
      {-60, -80, 1.0, -80}, {-60, -80, 0.0, -60}, {-60, -80, -1.0, -40},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(smooth_rssi(r.previous, r.reading, r.factor), r.want) << r.previous << " " << r.reading << " " << r.factor;
  }
}

TEST(SmoothRssi, ANonFiniteResultIsRefusedNotUndefined) {
  EXPECT_THROW(smooth_rssi(-60, -70, std::numeric_limits<double>::quiet_NaN()), ArgumentError);
  EXPECT_THROW(smooth_rssi(-60, -70, std::numeric_limits<double>::infinity()), ArgumentError);
}

TEST(TraceAdv, BuildsNothingWithTraceOff) {
  testing::LogCapture log;
  DaderuvidLog::set_minimum_level(DaderuvidLogLevel::DEBUG);
  trace_adv("DazOze", {}, detail::vision_module_stand_in("AA:BB:CC:DD:EE:FF"));
  EXPECT_TRUE(log.entries().empty());
}

TEST(TraceAdv, TenLinesOfTheVisionModuleStandIn) {
  testing::LogCapture log;
  trace_adv("DazOze", {}, detail::vision_module_stand_in("AA:BB:CC:DD:EE:FF"));
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::TRACE);
  EXPECT_EQ(log.texts()[0],
            "ADV DazOze\n"
            "  raw: \n"
            "  setup: NONE (0x0)\n"
            "  group: 0xffff\n"
            "  pairing: False\n"
            "  mac: aa:bb:cc:dd:ee:ff\n"
            "  fw: 0.0\n"
            "  esp32: 0.0\n"
            "  wifi: NONE ch0\n"
            "  tilted: False, old slide: False");
}

TEST(TraceAdv, RawBytesSetupInHexAndPaddedGroup) {
  auto adv = detail::vision_module_stand_in("01:02:03:04:05:0a");
  adv.setup = DdvSetup::POSSIBLE_CANBUS_MASTER;
  adv.group_id = 10;
  adv.canbus_pairing_active = true;
  adv.device_firmware_version_major = 1;
  adv.device_firmware_version_minor = 116;
  adv.wifi_state = EspWifiState::GOT_IP;
  adv.wifi_channel = 11;
  adv.is_tilted = true;
  const std::string text = detail::adv_trace_text("X", Bytes{0x1f, 0x00, 0xab}, adv);
  EXPECT_EQ(text,
            "ADV X\n"
            "  raw: 1f 00 ab\n"
            "  setup: POSSIBLE_CANBUS_MASTER (0x1f)\n"
            "  group: 0x000a\n"
            "  pairing: True\n"
            "  mac: 01:02:03:04:05:0a\n"
            "  fw: 1.116\n"
            "  esp32: 0.0\n"
            "  wifi: GOT_IP ch11\n"
            "  tilted: True, old slide: False");
}

TEST(LogUnnamed, QuotesTheNameAsALiteral) {
  testing::LogCapture log;
  detail::log_unnamed_daderuvid("Odd'Name");
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::WARNING);
  EXPECT_EQ(log.texts()[0],
            "an advertisement shaped like ours carries the name \"Odd'Name\", which is not in the device table, so "
            "nothing can connect to it. If it is an daderuvid device, please report the name; the shape alone "
            "cannot tell.");
}

}  // namespace
}  // namespace daderuvid
