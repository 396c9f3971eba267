#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/dore.h"
#include "tests/daderuvid/protocol/codec_test_support.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using codec_test::error_of;
using codec_test::names_of;
using codec_test::NO_MATCH;
using codec_test::values_of;

using testsupport::hex_bytes;
using testsupport::hex_cells;
using testsupport::to_hex;

// ---------------------------------------------------------------------------
// Shared enumerations

TEST(SharedEnums, MembersValuesAndOrder) {
  EXPECT_EQ(names_of<DdvDevice>(),
            (std::vector<std::string>{
                "SLIDE_MODULE",     "RIRE_VEDO",         "RIRE_VEDO_PRO",   "ZUDA_REZ",         "DUDURUZ_ERI",
                "DUDER_UZED",       "ZUVOVA_ZUV_PRO",    "ZUVOVA_ZUV",      "RUDOD_IDA",        "DUDER_UZED_PRO",
                "VEV_ADA",          "CONTROLLER",        "SLIDE_MODULE_V3", "PAN_MODULE_FOR_VEV_ADA",
                "VEV_ADA_MK2",      "DORAZ_OVIR_PRO",    "RIRE_VEDO_V2",    "RIRE_VEDO_PRO_V2", "VISION_MODULE",
                "RUDOD_IDA_V2",     "RIRE_VEDO_V3",      "RIRE_VEDO_PRO_V3", "TRIPOD",          "VEV_ADA_V3",
                "JIB_DARUVUZ_V3",   "FOCUS_MODULE_V3",   "ZUVOVA_ZUV_FM",   "DUDER_UZED_V2",    "RADIZA_ZEZI_V1",
                "LINK_ADAPTER",     "GIMBAL_CONTROLLER", "PAN_MODULE_FOR_JIB", "DUZAZ_IZ_V1",   "SLIDE_MODULE_V1",
                "NONE"}));
  EXPECT_EQ(values_of<DdvDevice>(),
            (std::vector<std::int64_t>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16, 17,
                                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 33, 34, 201, 255}));
  EXPECT_EQ(names_of<DdvConfig>(), (std::vector<std::string>{"PAN_TILT", "PAN_ONLY", "TILT_ONLY", "DOLLY", "SLIDER",
                                                             "JIB", "REMOTE_CONTROLLER", "DOESNT_MATTER", "NONE"}));
  EXPECT_EQ(values_of<DdvConfig>(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 255}));
  EXPECT_EQ(names_of<DdvSetup>(),
            (std::vector<std::string>{"NONE",
                                      "PAN_ONLY",
                                      "TILT_ONLY",
                                      "PAN_TILT",
                                      "SLIDE_ONLY",
                                      "DOLLY_ONLY",
                                      "PAN_AND_SLIDE",
                                      "TILT_AND_SLIDE",
                                      "PAN_AND_DOLLY",
                                      "TILT_AND_DOLLY",
                                      "PAN_TILT_AND_SLIDE",
                                      "PAN_TILT_AND_DOLLY",
                                      "GROUP_MEMBER",
                                      "PAN_AND_JIB",
                                      "TILT_AND_JIB",
                                      "PAN_TILT_AND_JIB",
                                      "JIB_ONLY",
                                      "PAN_AND_JIB_DARUVUZ",
                                      "TILT_AND_JIB_DARUVUZ",
                                      "PAN_TILT_AND_JIB_DARUVUZ",
                                      "JIB_DARUVUZ_ONLY",
                                      "FOLLOW_FOCUS_ONLY",
                                      "PAN_TILT_DOLLY_AND_JIB_DARUVUZ",
                                      "PAN_TILT_DOLLY_AND_SLIDER",
                                      "POSSIBLE_CANBUS_MASTER",
                                      "BOOTING_UP",
                                      "FIRMWARE_ERROR",
                                      "IGNORE"}));
  EXPECT_EQ(values_of<DdvSetup>(), (std::vector<std::int64_t>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                              14, 15, 16, 17, 18, 19, 20, 21, 28, 29, 31, 96, 112, 127}));
  EXPECT_EQ(names_of<EspWifiState>(), (std::vector<std::string>{"NONE", "BOOTING", "READY_TO_CONNECT", "CONNECTING",
                                                                "GOT_IP", "CONNECTION_TRIAL_FAILED"}));
  EXPECT_EQ(values_of<EspWifiState>(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(names_of<LibDaderuvidDoreResponse>(),
            (std::vector<std::string>{"IOCTL_STATUS", "WIFI_INFO_READOUT", "CANBUS_INFO_READOUT",
                                      "NUMERIC_LIMIT_READOUT"}));
  EXPECT_EQ(values_of<LibDaderuvidDoreResponse>(), (std::vector<std::int64_t>{0, 1, 25, 26}));
  EXPECT_EQ(names_of<LibDaderuvidDoreCanbusPairState>(),
            (std::vector<std::string>{"IDLE", "PING_RECEIVED", "CONNECTING", "CONNECTED"}));
  EXPECT_EQ(values_of<LibDaderuvidDoreCanbusPairState>(), (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(names_of<LibDaderuvidDoreCanbusPairError>(),
            (std::vector<std::string>{"NONE", "IMPOSSIBLE_SCENARIO", "DEVICE_FIRMWARE_UPDATE_REQUIRED", "UNKNOWN",
                                      "CANT_APPEND_DEVICE"}));
  EXPECT_EQ(values_of<LibDaderuvidDoreCanbusPairError>(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(SharedEnums, SetupByValueVersusByPosition) {
  EXPECT_EQ(DdvSetup::from_value(22), DdvSetup::NONE);
  EXPECT_EQ(DdvSetup::at_position(22), DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ);
  EXPECT_EQ(DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ.value(), 28);
  EXPECT_EQ(DdvSetup::from_value(28), DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ);
  EXPECT_EQ(DdvSetup::from_value(28).index(), 22);
  EXPECT_EQ(DdvSetup::IGNORE.index(), 27);
  EXPECT_EQ(error_of<RangeError>([] { DdvSetup::at_position(28); }), "index 28 out of range for length 28");
  EXPECT_EQ(DdvDevice::at_position(29), DdvDevice::LINK_ADAPTER);
  EXPECT_EQ(DdvDevice::LINK_ADAPTER.value(), 31);
}

TEST(SharedEnums, SetupByValueNeverFails) {
  struct Case {
    std::int64_t value;
    DdvSetup expected;
  };
  for (const Case& c : {Case{96, DdvSetup::BOOTING_UP}, Case{112, DdvSetup::FIRMWARE_ERROR},
                        Case{127, DdvSetup::IGNORE}, Case{-1, DdvSetup::NONE}, Case{255, DdvSetup::NONE},
                        Case{3, DdvSetup::PAN_TILT}, Case{31, DdvSetup::POSSIBLE_CANBUS_MASTER},
                        Case{30, DdvSetup::NONE}}) {
    EXPECT_EQ(DdvSetup::from_value(c.value), c.expected) << c.value;
  }
}

TEST(SharedEnums, StrictLookups) {
  EXPECT_EQ(DdvDevice::from_value(201), DdvDevice::SLIDE_MODULE_V1);
  EXPECT_EQ(DdvDevice::from_value(201).index(), 33);
  EXPECT_EQ(DdvDevice::from_value(255), DdvDevice::NONE);
  EXPECT_EQ(DdvConfig::from_value(3), DdvConfig::DOLLY);
  EXPECT_EQ(DdvSetup::from_value(3), DdvSetup::PAN_TILT);
  EXPECT_EQ(EspWifiState::from_value(5), EspWifiState::CONNECTION_TRIAL_FAILED);
  EXPECT_EQ(LibDaderuvidDoreResponse::at_position(2), LibDaderuvidDoreResponse::CANBUS_INFO_READOUT);
  EXPECT_EQ(LibDaderuvidDoreResponse::CANBUS_INFO_READOUT.value(), 25);
  EXPECT_EQ(error_of<StateError>([] { DdvDevice::from_value(29); }), NO_MATCH);
  EXPECT_EQ(error_of<StateError>([] { DdvDevice::from_value(30); }), NO_MATCH);
  EXPECT_EQ(error_of<StateError>([] { DdvConfig::from_value(8); }), NO_MATCH);
  EXPECT_EQ(error_of<StateError>([] { EspWifiState::from_value(6); }), NO_MATCH);
}

// ---------------------------------------------------------------------------
// Messages every unit understands

TEST(DoreMessages, Builders) {
  const DaderuvidDore dore;
  struct Case {
    const char* name;
    std::function<std::int64_t(Cells&, std::int64_t&)> build;
    const char* frame;
  };
  const Cells mac = hex_cells("11 22 33 44 55 66");
  const Case cases[] = {
      {"add peer",
       [&](Cells& p, std::int64_t& l) {
         return DaderuvidDore::add_peer(p, l, mac, DdvDevice::RIRE_VEDO_V3, DdvConfig::DOESNT_MATTER, 0x1234);
       },
       "0C 01 11 22 33 44 55 66 14 07 12 34 01 D3"},
      {"status request", [&](Cells& p, std::int64_t& l) { return dore.ioctl_status_get(p, l); }, "02 02 00 04"},
      {"group id", [](Cells& p, std::int64_t& l) { return DaderuvidDore::group_id_self_set(p, l, 0xABCD); },
       "04 09 AB CD 01 85"},
      {"group id -1", [](Cells& p, std::int64_t& l) { return DaderuvidDore::group_id_self_set(p, l, -1); },
       "04 09 FF FF 02 0B"},
      {"group id wide", [](Cells& p, std::int64_t& l) { return DaderuvidDore::group_id_self_set(p, l, 0x12345); },
       "04 09 23 45 00 75"},
      {"auto pair", [&](Cells& p, std::int64_t& l) { return dore.canbus_auto_pair(p, l); }, "02 C5 00 C7"},
      {"info request", [&](Cells& p, std::int64_t& l) { return dore.canbus_info_get(p, l); }, "02 C4 00 C6"},
  };
  for (const Case& c : cases) {
    Cells ptr(64, 0);
    std::int64_t len = -1;
    EXPECT_EQ(c.build(ptr, len), 0) << c.name;
    const std::size_t n = testsupport::hex_bytes(c.frame).size();
    EXPECT_EQ(to_hex(Cells(ptr.begin(), ptr.begin() + static_cast<std::ptrdiff_t>(n))), c.frame) << c.name;
    EXPECT_EQ(ptr[0] + 2, static_cast<std::int64_t>(n)) << c.name;
    EXPECT_EQ(len, static_cast<std::int64_t>(n)) << c.name;
    EXPECT_EQ(DaderuvidDore::checksum_control(ptr, len), 0) << c.name;
  }
}

TEST(DoreMessages, AddPeerWritesMacElementsUnchanged) {
  Cells ptr(32, 0);
  std::int64_t len = 0;
  DaderuvidDore::add_peer(ptr, len, Cells{0x111, 0, 0, 0, 0, 0, 0x99}, DdvDevice::NONE, DdvConfig::NONE, 0);
  EXPECT_EQ(ptr[2], 0x111);  // not cut to 8 bits: the sum counts it whole
  Cells packet = hex_cells(to_hex(Cells(ptr.begin(), ptr.begin() + 14)));
  EXPECT_EQ(DaderuvidDore::checksum_control(packet, 14), 1);
}

TEST(DoreMessages, BuildersRefuseShortBuffers) {
  const DaderuvidDore dore;
  std::int64_t len = 0;
  Cells thirteen(13, 0);
  EXPECT_EQ(error_of<RangeError>([&] {
              DaderuvidDore::add_peer(thirteen, len, hex_cells("11 22 33 44 55 66"), DdvDevice::TRIPOD,
                                      DdvConfig::DOESNT_MATTER, 1);
            }),
            "index 13 out of range for length 13");
  Cells buf(32, 0);
  EXPECT_EQ(error_of<RangeError>([&] {
              DaderuvidDore::add_peer(buf, len, hex_cells("11 22 33 44 55"), DdvDevice::TRIPOD,
                                      DdvConfig::DOESNT_MATTER, 1);
            }),
            "index 5 out of range for length 5");
  Cells five(5, 0);
  EXPECT_THROW(DaderuvidDore::group_id_self_set(five, len, 1), RangeError);
  Cells three(3, 0);
  EXPECT_THROW(dore.ioctl_status_get(three, len), RangeError);
  EXPECT_THROW(dore.canbus_auto_pair(three, len), RangeError);
  EXPECT_THROW(dore.canbus_info_get(three, len), RangeError);
}

const char* STATUS_REPLY = "00 12 34 14 00 07 04 04 0A 01 02 05 00 7B";

LibDaderuvidDoreIoctlStatus placeholder() {
  return LibDaderuvidDoreIoctlStatus{
      .group_id = 0,
      .group_member_dev = {DdvDevice::NONE, DdvDevice::NONE},
      .group_member_conf = {DdvConfig::NONE, DdvConfig::NONE},
      .auto_connect_enabled = false,
      .wifi_state = EspWifiState::NONE,
      .wifi_channel = 0,
      .esp32_firmware_version_minor = 0,
      .esp32_firmware_version_major = 0,
  };
}

Cells with_cell(const char* frame, std::size_t position, std::int64_t value) {
  Cells cells = hex_cells(frame);
  cells[position] = value;
  return cells;
}

TEST(DoreMessages, StatusReplyParses) {
  LibDaderuvidDoreIoctlStatus status = placeholder();
  EXPECT_EQ(DaderuvidDore::ioctl_status_parse(hex_cells(STATUS_REPLY), status), 0);
  const LibDaderuvidDoreIoctlStatus expected{
      .group_id = 0x1234,
      .group_member_dev = {DdvDevice::RIRE_VEDO_V3, DdvDevice::SLIDE_MODULE},
      .group_member_conf = {DdvConfig::DOESNT_MATTER, DdvConfig::SLIDER},
      .auto_connect_enabled = true,
      .wifi_state = EspWifiState::GOT_IP,
      .wifi_channel = 10,
      .esp32_firmware_version_minor = 5,
      .esp32_firmware_version_major = 2,
  };
  EXPECT_EQ(status, expected);

  Cells all_none = hex_cells(STATUS_REPLY);
  for (std::size_t i = 3; i <= 6; ++i) all_none[i] = 0xFF;
  ASSERT_EQ(DaderuvidDore::ioctl_status_parse(all_none, status), 0);
  EXPECT_EQ(status.group_member_dev, (std::array<DdvDevice, 2>{DdvDevice::NONE, DdvDevice::NONE}));
  EXPECT_EQ(status.group_member_conf, (std::array<DdvConfig, 2>{DdvConfig::NONE, DdvConfig::NONE}));

  ASSERT_EQ(DaderuvidDore::ioctl_status_parse(with_cell(STATUS_REPLY, 9, 2), status), 0);
  EXPECT_TRUE(status.auto_connect_enabled);
  ASSERT_EQ(DaderuvidDore::ioctl_status_parse(with_cell(STATUS_REPLY, 9, 0), status), 0);
  EXPECT_FALSE(status.auto_connect_enabled);
  // Only 12 bytes are read: the checksum and anything after it are not checked.
  ASSERT_EQ(DaderuvidDore::ioctl_status_parse(hex_cells("00 FF FF 14 00 07 04 04 0A 01 02 05"), status), 0);
  EXPECT_EQ(status.group_id, 65535);
}

TEST(DoreMessages, StatusReplyFailuresLeaveTheOutCellAlone) {
  struct Case {
    const char* what;
    Cells frame;
    bool range_error;
  };
  const Case cases[] = {
      {"device 29", with_cell(STATUS_REPLY, 3, 0x1D), false},
      {"second device 30", with_cell(STATUS_REPLY, 4, 30), false},
      {"role 8", with_cell(STATUS_REPLY, 5, 8), false},
      {"second role 200", with_cell(STATUS_REPLY, 6, 200), false},
      {"wifi 9", with_cell(STATUS_REPLY, 7, 9), false},
      {"11 bytes", hex_cells("00 12 34 14 00 07 04 04 0A 01 02"), true},
      {"11 bytes with a bad device", hex_cells("00 12 34 1D 00 07 04 04 0A 01 02"), true},
      {"empty", Cells{}, true},
  };
  for (const Case& c : cases) {
    LibDaderuvidDoreIoctlStatus status = placeholder();
    if (c.range_error) {
      EXPECT_THROW(DaderuvidDore::ioctl_status_parse(c.frame, status), RangeError) << c.what;
    } else {
      EXPECT_EQ(error_of<StateError>([&] { DaderuvidDore::ioctl_status_parse(c.frame, status); }), NO_MATCH)
          << c.what;
    }
    EXPECT_EQ(status, placeholder()) << c.what;
  }
}

TEST(DoreMessages, CanbusReadout) {
  using S = LibDaderuvidDoreCanbusPairState;
  using E = LibDaderuvidDoreCanbusPairError;
  struct Case {
    const char* frame;
    LibDaderuvidDoreCanbusInfo expected;
  };
  const Case cases[] = {
      {"19 03 00 00 1C", {S::CONNECTED, E::NONE}},
      {"19 07 09 00 29", {S::IDLE, E::NONE}},
      {"19 01 04 00 1E", {S::PING_RECEIVED, E::CANT_APPEND_DEVICE}},
      {"19 02 02", {S::CONNECTING, E::DEVICE_FIRMWARE_UPDATE_REQUIRED}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaderuvidDore::canbus_info_parse(hex_cells(c.frame)), c.expected) << c.frame;
  }
  EXPECT_EQ(error_of<RangeError>([] { DaderuvidDore::canbus_info_parse(hex_cells("19 01")); }),
            "index 2 out of range for length 2");
}

// ---------------------------------------------------------------------------
// Advertisement data

const char* ADV = "03 0B 03 64 11 22 33 44 55 66 12 34 21";

Cells adv_with(std::size_t position, std::int64_t value, const char* base = ADV) {
  Cells cells = hex_cells(base);
  cells[position] = value;
  return cells;
}

TEST(Advertisement, FullBlock) {
  const LibDaderuvidDoreAdvData adv = DaderuvidDore::adv_parse(hex_bytes(ADV));
  const LibDaderuvidDoreAdvData expected{
      .mac = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
      .group_id = 0x1234,
      .setup = DdvSetup::PAN_TILT,
      .wifi_channel = 6,
      .wifi_state = EspWifiState::GOT_IP,
      .is_tilted = true,
      .old_slide_module_connected = false,
      .esp32_firmware_version_minor = 3,
      .esp32_firmware_version_major = 1,
      .device_firmware_version_minor = 5,
      .device_firmware_version_major = 2,
      .canbus_pairing_active = false,
  };
  EXPECT_EQ(adv, expected);
  EXPECT_EQ(DaderuvidDore::adv_parse(hex_cells(ADV)), expected);
  // A 14-byte block parses like its first 13 bytes.
  EXPECT_EQ(DaderuvidDore::adv_parse(hex_bytes(std::string(ADV) + " EE")), expected);
}

TEST(Advertisement, TwelveBytesHaveNoMajorVersions) {
  const auto adv = DaderuvidDore::adv_parse(hex_bytes("03 0B 03 64 11 22 33 44 55 66 FF FF"));
  EXPECT_EQ(adv.device_firmware_version_major, 0);
  EXPECT_EQ(adv.esp32_firmware_version_major, 0);
  EXPECT_EQ(adv.group_id, 65535);
}

TEST(Advertisement, TooShort) {
  EXPECT_EQ(error_of<ArgumentError>([] { DaderuvidDore::adv_parse(hex_bytes("03 0B 03 64 11 22 33 44 55 66 12")); }),
            "Advertisement data too short (11 bytes, need at least 12)");
  EXPECT_EQ(error_of<ArgumentError>([] { DaderuvidDore::adv_parse(std::vector<std::uint8_t>{}); }),
            "Advertisement data too short (0 bytes, need at least 12)");
  EXPECT_EQ(error_of<ArgumentError>([] { DaderuvidDore::adv_parse(Cells{}); }),
            "Advertisement data too short (0 bytes, need at least 12)");
}

TEST(Advertisement, SetupByte) {
  struct Case {
    std::int64_t byte;
    DdvSetup setup;
    bool pairing;
    bool old_slide;
  };
  const Case cases[] = {
      {0x03, DdvSetup::PAN_TILT, false, false},   {0x23, DdvSetup::PAN_TILT, true, false},
      {0x83, DdvSetup::PAN_TILT, false, true},    {0x43, DdvSetup::PAN_TILT, false, false},
      {0x60, DdvSetup::BOOTING_UP, true, false},  {0x70, DdvSetup::FIRMWARE_ERROR, true, false},
      {0x7F, DdvSetup::IGNORE, true, false},      {0x61, DdvSetup::NONE, true, false},
      {0xA3, DdvSetup::NONE, true, true},         {0xE0, DdvSetup::BOOTING_UP, true, true},
      {0x1F, DdvSetup::POSSIBLE_CANBUS_MASTER, false, false}, {0x0C, DdvSetup::GROUP_MEMBER, false, false},
      {0x16, DdvSetup::NONE, false, false},       {0xFF, DdvSetup::IGNORE, true, true},
      {0x00, DdvSetup::NONE, false, false},
  };
  for (const Case& c : cases) {
    const auto adv = DaderuvidDore::adv_parse(adv_with(0, c.byte));
    EXPECT_EQ(adv.setup, c.setup) << c.byte;
    EXPECT_EQ(adv.canbus_pairing_active, c.pairing) << c.byte;
    EXPECT_EQ(adv.old_slide_module_connected, c.old_slide) << c.byte;
  }
}

TEST(Advertisement, TiltVersionsAndWifi) {
  auto adv = DaderuvidDore::adv_parse(adv_with(1, 0x0B));
  EXPECT_TRUE(adv.is_tilted);
  EXPECT_EQ(adv.device_firmware_version_minor, 5);
  adv = DaderuvidDore::adv_parse(adv_with(1, 0xFE));
  EXPECT_FALSE(adv.is_tilted);
  EXPECT_EQ(adv.device_firmware_version_minor, 127);
  EXPECT_EQ(DaderuvidDore::adv_parse(adv_with(2, 0xC8)).esp32_firmware_version_minor, 200);

  adv = DaderuvidDore::adv_parse(adv_with(3, 0x64));
  EXPECT_EQ(adv.wifi_channel, 6);
  EXPECT_EQ(adv.wifi_state, EspWifiState::GOT_IP);
  adv = DaderuvidDore::adv_parse(adv_with(3, 0x37));
  EXPECT_EQ(adv.wifi_channel, 3);
  EXPECT_EQ(adv.wifi_state, EspWifiState::NONE);  // 7 is no member: never a failure here
  adv = DaderuvidDore::adv_parse(adv_with(3, 0xF5));
  EXPECT_EQ(adv.wifi_channel, 15);
  EXPECT_EQ(adv.wifi_state, EspWifiState::CONNECTION_TRIAL_FAILED);

  adv = DaderuvidDore::adv_parse(adv_with(12, 0xF0));
  EXPECT_EQ(adv.device_firmware_version_major, 15);
  EXPECT_EQ(adv.esp32_firmware_version_major, 0);
}

}  // namespace
}  // namespace daderuvid
