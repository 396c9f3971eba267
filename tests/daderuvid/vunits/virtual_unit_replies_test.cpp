// Every reply the virtual units send is read back through the real codec
// parsers, so the kit cannot drift from the decoders the session uses.

#include "tests/support/virtual_unit.h"

#include <gtest/gtest.h>

#include "daderuvid/protocol/generated/dolly.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/jib.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "daderuvid/protocol/generated/tripod.h"

namespace daderuvid::testing {
namespace {

// Widens each unsigned byte to the 64-bit cell the parsers read, so 0xFF arrives as 255 and not as
// -1. Any sign has to come from the parser.
std::vector<std::int64_t> cells(const Bytes& b) { return {b.begin(), b.end()}; }

// Runs over the whole frame, its checksum included, and a result of 0 means the frame verifies.
bool checksum_ok(const Bytes& b) {
  return DaderuvidDore::checksum_control(std::span<const std::uint8_t>(b), static_cast<std::int64_t>(b.size())) == 0;
}

// A model with every field the replies carry away from its default.
VirtualModel busy_model() {
  // Neighbouring fields get different values so that a swap shows: the aimed pose is 5 and the
  // start pose 2, and the four version numbers all differ. Firmware major 200 is above 127, so a
  // signed byte read would turn it negative.
  VirtualModel m;
  m.moving = true;
  // These fractions are exact in binary. The slide, read in thousandths of a centimetre, also
  // survives the trip whole: 41.5 cm is 41500 counts.
  m.pose = VirtualPose{.pan_deg = -12.5, .tilt_deg = 33.25, .slide_cm = 41.5, .focus_cm = 120.125,
                       .focus_percent = 62.5, .jib_pan_deg = 15.0, .jib_tilt_deg = 7.75};
  m.slide_relative = 0.5;
  m.current_pose = 5;
  m.start_pose = 2;
  m.keypose_slots = 0b1000'0010'0000'0101;  // 0, 2, 9, 15
  m.remote_position_slots = 0b0100'0000'0000'1010;  // 1, 3, 14
  m.buzzer_muted = true;
  m.trigger_duration_ms = 250;
  // The model gives this number no unit. The head, slide module, jib and focus motor tests read it
  // back as seconds, the tripod test as minutes.
  m.auto_power_off = 900;
  m.live_mode = true;
  // 0xBEEF is above 32767, so a signed 16-bit read would come back negative.
  m.group_id = 0xBEEF;
  // Hardware major and minor share one byte, a nibble each, so both must stay at 15 or below; 3
  // and 9 make 0x39. The middle id has four different bytes, which exposes a wrong byte order.
  m.versions = VirtualVersions{.hardware_major = 3, .hardware_minor = 9, .firmware_major = 200, .firmware_minor = 17,
                               .unique_id_low = 0x7A000005, .unique_id_mid = 0x11223344, .unique_id_high = 7};
  return m;
}

// Bit i of the mask becomes element i, the shape of the codecs' validity arrays: mask 0b1010 with
// n = 4 gives {0, 1, 0, 1}. Bits from n upwards are dropped, and n may not exceed 32, where the
// shift would be undefined.
std::vector<std::int64_t> flags_of(std::uint32_t mask, std::size_t n) {
  std::vector<std::int64_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = (mask >> i) & 1U;
  return out;
}
// Copies the first n entries into a vector, because a fixed array does not compare with what
// flags_of returns; n must not exceed N. The tests leave n at N, so a comparison also fails when
// the codec's slot count differs from the expected one.
template <std::size_t N>
std::vector<std::int64_t> list(const std::array<std::int64_t, N>& a, std::size_t n = N) {
  return {a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n)};
}

// A template because each codec has its own version record type with the same field names. The
// checks are EXPECTs, so one run reports every field that differs.
template <class V>
void expect_versions(const V& v, const VirtualVersions& want) {
  EXPECT_EQ(v.hardware_version_major, want.hardware_major);
  EXPECT_EQ(v.hardware_version_minor, want.hardware_minor);
  EXPECT_EQ(v.firmware_version_major, want.firmware_major);
  EXPECT_EQ(v.firmware_version_minor, want.firmware_minor);
  EXPECT_EQ(v.unique_id_low, want.unique_id_low);
  EXPECT_EQ(v.unique_id_mid, want.unique_id_mid);
  EXPECT_EQ(v.unique_id_high, want.unique_id_high);
}

// One codec object serves the whole test, since parsing a status changes how it reads later
// readouts. The status with the jib attached must therefore come before the numeric replies.
TEST(VirtualHeadReplies, DecodeToTheModel) {
  const auto unit = VirtualUnit::create(VirtualFamily::HEAD);
  VirtualModel m = busy_model();
  LibHeadModule codec;

  const Bytes status = unit->status_reply(m);
  // An ASSERT, so that a frame that does not verify ends the test before its bytes are indexed and
  // decoded.
  ASSERT_TRUE(checksum_ok(status));
  EXPECT_EQ(status[0], LibHeadModuleMk2BleResponse::GENERAL_STATUS.value());
  LibHeadModuleMk2Status s;
  codec.status_parse(cells(status), s);
  // With moving set and no moving_state chosen, the head reports a keypose move.
  EXPECT_EQ(s.state, LibHeadModuleMk2HeadState::KEYPOSE_MOVING);
  EXPECT_EQ(list(s.keypose_valid), flags_of(m.keypose_slots, 16));
  EXPECT_EQ(list(s.remote_pos_valid), flags_of(m.remote_position_slots, 16));
  EXPECT_EQ(s.current_keypose_aim_index, 5);
  EXPECT_EQ(s.current_keypose_start_index, 2);
  // busy_model sets neither a setup nor a remote module, so these two lines check what an
  // untouched model reports.
  EXPECT_EQ(s.configuration, DdvSetup::PAN_TILT);
  EXPECT_EQ(s.have_remote_module, 0);

  // A transitioning head, and one idle with a VevADA jib attached.
  m.moving_state = LibHeadModuleMk2HeadState::TARGET_TRANSITION.value();
  codec.status_parse(cells(unit->status_reply(m)), s);
  EXPECT_EQ(s.state, LibHeadModuleMk2HeadState::TARGET_TRANSITION);
  // moving_state still holds TARGET_TRANSITION here, yet the next status must read IDLE: the
  // moving flag decides first.
  m.moving = false;
  m.remote_module_type = LibHeadModuleMk2RemoteDeviceType::VEV_ADA.value();
  // A VevADA type together with an estimation of 0 or more makes the codec negate the slide of
  // later readouts.
  m.setup_angle_estimation_deg = 12.5;
  codec.status_parse(cells(unit->status_reply(m)), s);
  EXPECT_EQ(s.state, LibHeadModuleMk2HeadState::IDLE);
  EXPECT_EQ(s.remote_device_type, LibHeadModuleMk2RemoteDeviceType::VEV_ADA);
  EXPECT_DOUBLE_EQ(s.vevada_setup_angle_deg_estimation, 12.5);

  // The readout undoes the flip the status just set up.
  std::vector<std::int64_t> index(1);
  LibHeadModuleMk2DigitalReadout r;
  // Index 255 asks for the live pose in m.pose; a smaller index, such as 3 further down, asks for
  // that entry of stored_poses.
  codec.numeric_control_parse(cells(unit->numeric_reply(m, 255)), index, r);
  EXPECT_EQ(index[0], 255);
  EXPECT_DOUBLE_EQ(r.pan_deg, m.pose.pan_deg);
  EXPECT_DOUBLE_EQ(r.tilt_deg, m.pose.tilt_deg);
  // The codec negates the slide in this state, so the unit has to send -41.5 for the reading to be
  // 41.5.
  EXPECT_DOUBLE_EQ(r.slider_cm, m.pose.slide_cm);
  EXPECT_DOUBLE_EQ(r.focus_cm, m.pose.focus_cm);
  EXPECT_DOUBLE_EQ(r.focus_percent, m.pose.focus_percent);
  EXPECT_DOUBLE_EQ(r.jib_pan_deg, m.pose.jib_pan_deg);
  EXPECT_DOUBLE_EQ(r.jib_tilt_deg, m.pose.jib_tilt_deg);
  // Pan 90 differs from the live pose's -12.5, so a reply built from the wrong pose would fail.
  m.stored_poses[3] = VirtualPose{.pan_deg = 90.0};
  codec.numeric_control_parse(cells(unit->numeric_reply(m, 3)), index, r);
  EXPECT_EQ(index[0], 3);
  EXPECT_DOUBLE_EQ(r.pan_deg, 90.0);

  LibHeadModuleMk2Settings st;
  // The model has live mode on in both passes. Only the parser's last argument changes, and with
  // it false the field must read 0.
  for (const bool live : {false, true}) {
    // Clears the record so that the second pass cannot succeed on values left by the first.
    st = {};
    LibHeadModule::settings_parse(cells(unit->settings_reply(m)), st, false, live);
    EXPECT_EQ(st.is_buzzer_muted, 1);
    EXPECT_EQ(st.trigger_duration_ms, 250);
    EXPECT_EQ(st.auto_power_off_sec, 900);
    EXPECT_EQ(st.live_mode_enabled, live ? 1 : 0);
  }

  LibHeadModuleMk2HeadVersionData v;
  const Bytes version = unit->version_reply(m);
  EXPECT_EQ(version[0], LibHeadModuleMk2BleResponse::HEAD_VERSION.value());
  LibHeadModule::head_version_parse(cells(version), v);
  expect_versions(v, m.versions);

  // Two remotes are listed, so the third slot of the reply must read type 0. The second gives only
  // a type and keeps the default versions.
  m.remotes = {VirtualRemote{.type = 135, .versions = busy_model().versions}, VirtualRemote{.type = 136}};
  LibHeadModuleMk2RemoteVersion rv;
  LibHeadModule::remote_version_parse(cells(unit->remote_version_reply(m)), rv);
  EXPECT_EQ(rv.ready_flag, 1);
  EXPECT_EQ(rv.remote_device0_type, 135);
  EXPECT_EQ(rv.remote_device0_hw_ver_major, 3);
  EXPECT_EQ(rv.remote_device0_hw_ver_minor, 9);
  EXPECT_EQ(rv.remote_device0_fw_ver_major, 200);
  EXPECT_EQ(rv.remote_device0_fw_ver_minor, 17);
  EXPECT_EQ(rv.remote_device0_unique_id_low, 0x7A000005);
  EXPECT_EQ(rv.remote_device0_unique_id_mid, 0x11223344);
  EXPECT_EQ(rv.remote_device1_type, 136);
  EXPECT_EQ(rv.remote_device2_type, 0);

  LibHeadModuleMk2KeyposeUniqueID ack;
  // The last argument picks the kind of acknowledgement: false for a keypose, true for a remote
  // position, each with its own parser.
  LibHeadModule::keypose_unique_id_parse(cells(unit->store_ack_reply(4, 12345, false)), ack);
  // The extra parentheses keep the macro from splitting the braced value at its comma.
  EXPECT_EQ(ack, (LibHeadModuleMk2KeyposeUniqueID{4, 12345}));
  LibHeadModuleMk2RemotePosUniqueID rack;
  // A negative id shows that the sign survives; an unsigned read would give a large positive
  // number.
  const Bytes remote_ack = unit->store_ack_reply(6, -2, true);
  EXPECT_EQ(remote_ack[0], LibHeadModuleMk2BleResponse::REMOTE_POSITION_UNIQUE_ID_RESPONSE.value());
  LibHeadModule::remote_unique_id_parse(cells(remote_ack), rack);
  EXPECT_EQ(rack.index, 6);
  EXPECT_EQ(rack.unique_id, -2);
}

TEST(VirtualSlideModuleReplies, DecodeToTheModel) {
  const auto unit = VirtualUnit::create(VirtualFamily::SLIDE_MODULE);
  VirtualModel m = busy_model();
  // The slide module has 12 slots and the model's mask reaches bit 15. Cutting it to 12 bits
  // leaves slots 0, 2 and 9.
  m.keypose_slots &= 0xFFF;
  m.setup = DdvSetup::SLIDE_ONLY;
  const LibSlideModule codec;
  LibSlideModuleStatus s;
  codec.status_parse(cells(unit->status_reply(m)), s);
  // The same moving flag that reads as KEYPOSE_MOVING on the head reads as SLIDING here.
  EXPECT_EQ(s.state, LibSlideModuleSliderState::SLIDING);
  EXPECT_EQ(list(s.locations_valid), flags_of(m.keypose_slots, 12));
  // The model's current_pose comes back as the end of the slide and start_pose as its start.
  EXPECT_EQ(s.slider_end_index, 5);
  EXPECT_EQ(s.slide_start_index, 2);
  EXPECT_DOUBLE_EQ(s.position_relative, 0.5);
  EXPECT_EQ(s.configuration, DdvSetup::SLIDE_ONLY);
  m.moving = false;
  codec.status_parse(cells(unit->status_reply(m)), s);
  EXPECT_EQ(s.state, LibSlideModuleSliderState::IDLE);

  LibSlideModuleSettings st;
  const Bytes settings = unit->settings_reply(m);
  EXPECT_EQ(settings[0], LibSlideModuleSliderBleResponse::CONFIGURATION.value());
  codec.settings_parse(cells(settings), st, true);
  EXPECT_EQ(st.is_buzzer_muted, 1);
  EXPECT_EQ(st.trigger_duration_ms, 250);
  EXPECT_EQ(st.auto_power_off_sec, 900);
  EXPECT_EQ(st.live_mode_enabled, 1);

  std::vector<std::int64_t> index(1);
  std::vector<double> cm(1);
  m.pose.slide_cm = -41.5;  // the slide module's reader is signed
  codec.numeric_control_parse(cells(unit->numeric_reply(m, 255)), index, cm);
  EXPECT_EQ(index[0], 255);
  EXPECT_DOUBLE_EQ(cm[0], -41.5);

  LibSlideModuleSliderVersionData v;
  codec.version_info_parse(cells(unit->version_reply(m)), v);
  expect_versions(v, m.versions);
}

TEST(VirtualJibReplies, DecodeToTheModel) {
  const auto unit = VirtualUnit::create(VirtualFamily::JIB);
  // Shared by both passes and not const: each pass parses its status first, which replaces the
  // direction the previous pass left in the codec.
  LibJib codec;
  // A negative estimation leaves the readout's signs alone, while 20 makes the codec flip slide
  // and tilt. In the second pass the model's -41.5 therefore travels as 41.5 and is negated on
  // reading.
  for (const double estimation : {-1.0, 20.0}) {
    // Adds the estimation to failure messages, which otherwise would not tell the two passes
    // apart.
    SCOPED_TRACE(estimation);
    VirtualModel m = busy_model();
    // Slots 0, 3, 5, 6, 9 and 11, which already fit the jib's 12 slots without masking.
    m.keypose_slots = 0b1010'0110'1001;
    m.setup = DdvSetup::JIB_DARUVUZ_ONLY;
    m.setup_angle_estimation_deg = estimation;
    // Values the jib's unsigned readers can carry in both directions.
    m.pose.slide_cm = estimation < 0 ? 41.5 : -41.5;
    m.pose.jib_tilt_deg = estimation < 0 ? 7.75 : -7.75;
    LibJibStatus s;
    codec.status_parse(cells(unit->status_reply(m)), s);
    EXPECT_EQ(s.state, LibJibState::SLIDING);
    EXPECT_EQ(list(s.locations_valid), flags_of(m.keypose_slots, 12));
    EXPECT_EQ(s.slider_end_index, 5);
    EXPECT_DOUBLE_EQ(s.setup_angle_deg_estimation, estimation);
    EXPECT_EQ(s.configuration, DdvSetup::JIB_DARUVUZ_ONLY);

    std::vector<std::int64_t> index(1);
    std::vector<double> slide(1), pan(1), tilt(1);
    codec.numeric_control_parse(cells(unit->numeric_reply(m, 255)), index, slide, pan, tilt);
    EXPECT_DOUBLE_EQ(slide[0], m.pose.slide_cm);
    // Pan keeps 15 in both passes, because only slide and tilt change direction.
    EXPECT_DOUBLE_EQ(pan[0], m.pose.jib_pan_deg);
    EXPECT_DOUBLE_EQ(tilt[0], m.pose.jib_tilt_deg);

    LibJibSettings st;
    codec.settings_parse(cells(unit->settings_reply(m)), st, true);
    EXPECT_EQ(st.is_buzzer_muted, 1);
    EXPECT_EQ(st.trigger_duration_ms, 250);
    EXPECT_EQ(st.auto_power_off_sec, 900);
    EXPECT_EQ(st.live_mode_enabled, 1);

    LibJibVersionData v;
    codec.version_info_parse(cells(unit->version_reply(m)), v);
    EXPECT_EQ(v.firmware_version_major, 200);
    EXPECT_EQ(v.unique_id_mid, 0x11223344);

    m.remotes = {VirtualRemote{.type = 33, .versions = VirtualVersions{.firmware_major = 4, .firmware_minor = 1}}};
    LibJibRemoteVersion rv;
    codec.remote_version_parse(cells(unit->remote_version_reply(m)), rv);
    EXPECT_EQ(rv.remote_device0_type, 33);
    EXPECT_EQ(rv.remote_device0_fw_ver_major, 4);
    EXPECT_EQ(rv.remote_device0_fw_ver_minor, 1);
  }
}

TEST(VirtualDollyReplies, DecodeToTheModel) {
  const auto unit = VirtualUnit::create(VirtualFamily::DOLLY);
  VirtualModel m = busy_model();
  // The dolly also has 12 slots, so bit 15 has to go before the comparison.
  m.keypose_slots &= 0xFFF;
  m.setup = DdvSetup::PAN_TILT_AND_DOLLY;
  const LibDolly codec;
  LibDollyStatus s;
  codec.status_parse(cells(unit->status_reply(m)), s);
  EXPECT_EQ(s.state, LibDollyDollyState::PLANNED_MOVING);
  EXPECT_EQ(list(s.keypose_valid), flags_of(m.keypose_slots, 12));
  EXPECT_EQ(s.keypose_aim_index, 5);
  EXPECT_EQ(s.keypose_start_index, 2);
  EXPECT_EQ(s.ddv_setup, DdvSetup::PAN_TILT_AND_DOLLY);

  LibDollySettings st;
  // The true asks for the live mode field as well, which takes one more cell than the short form
  // of the reply.
  codec.settings_parse(cells(unit->settings_reply(m)), st, true);
  EXPECT_EQ(st.is_buzzer_muted, 1);
  EXPECT_EQ(st.trigger_duration_ms, 250);
  // busy_model sets no brightness; 50 is what the reply carries without it.
  EXPECT_EQ(st.power_led_brightness, 50);
  EXPECT_EQ(st.live_mode_enabled, 1);

  std::vector<std::int64_t> index(1);
  std::vector<double> cm(1);
  codec.numeric_control_parse(cells(unit->numeric_reply(m, 255)), index, cm);
  // The slide stays positive here, since the dolly's reader only yields values from 0 upwards.
  EXPECT_DOUBLE_EQ(cm[0], 41.5);

  LibDollyDollyVersionData v;
  codec.version_info_parse(cells(unit->version_reply(m)), v);
  expect_versions(v, m.versions);
}

TEST(VirtualFocusMotorReplies, DecodeToTheModel) {
  const auto unit = VirtualUnit::create(VirtualFamily::FOCUS_MOTOR);
  VirtualModel m = busy_model();
  // Slots 0, 2 and 5 of the focus motor's six.
  m.keypose_slots = 0b10'0101;
  const LibDorazOvir codec;
  LibDorazOvirStatus s;
  codec.status_parse(cells(unit->status_reply(m)), s);
  EXPECT_EQ(s.state, LibDorazOvirState::KEYPOSE_MOVING);
  EXPECT_EQ(list(s.keypose_valid), flags_of(m.keypose_slots, 6));
  EXPECT_EQ(s.keypose_current_aim_index, 5);
  EXPECT_EQ(s.keypose_current_start_index, 2);

  LibDorazOvirSettings st;
  codec.settings_parse(cells(unit->settings_reply(m)), st);
  EXPECT_EQ(st.auto_power_off_sec, 900);

  // This codec writes the readout into plain variables, where the slide module, jib and dolly
  // codecs take vectors.
  std::int64_t index = 0;
  double cm = 0, percent = 0;
  codec.numeric_control_parse(cells(unit->numeric_reply(m, 255)), index, cm, percent);
  EXPECT_EQ(index, 255);
  EXPECT_DOUBLE_EQ(cm, m.pose.focus_cm);
  EXPECT_DOUBLE_EQ(percent, m.pose.focus_percent);

  LibDorazOvirVersionData v;
  codec.version_info_parse(cells(unit->version_reply(m)), v);
  expect_versions(v, m.versions);
}

TEST(VirtualTripodReplies, DecodeToTheModel) {
  const auto unit = VirtualUnit::create(VirtualFamily::TRIPOD);
  VirtualModel m = busy_model();
  // The tripod counts auto power off in minutes, so the model's 900 is replaced by 15.
  m.auto_power_off = 15;
  const LibTripod codec;
  LibTripodStatus s;
  codec.status_parse(cells(unit->status_reply(m)), s);
  EXPECT_EQ(s.state, LibTripodTripodState::MOVING);
  // The battery level is not set by busy_model; 80 is the level reported without it.
  EXPECT_EQ(s.battery_level, 80);

  LibTripodSettings st;
  codec.settings_parse(cells(unit->settings_reply(m)), st);
  EXPECT_TRUE(st.is_buzzer_muted);
  EXPECT_EQ(st.auto_power_off_min, 15);
  EXPECT_EQ(st.trigger_duration_ms, 250);

  LibTripodVersionData v;
  codec.version_parse(cells(unit->version_reply(m)), v);
  expect_versions(v, m.versions);
  // A tripod has no position to read out and answers with an empty reply, so a caller must test
  // for that before indexing it.
  EXPECT_TRUE(unit->numeric_reply(m, 255).empty());
}

TEST(VirtualUniversalReplies, DecodeToTheModel) {
  VirtualModel m = busy_model();
  m.group_member_dev = {DdvDevice::RIRE_VEDO_V3, DdvDevice::SLIDE_MODULE_V3};
  m.group_member_conf = {DdvConfig::PAN_TILT, DdvConfig::SLIDER};
  m.auto_connect = true;
  m.wifi_state = EspWifiState::GOT_IP;
  m.wifi_channel = 6;
  // This reply and the CAN bus one are static functions: they need the model but no unit of a
  // particular family.
  const Bytes reply = VirtualUnit::ioctl_status_reply(m);
  ASSERT_TRUE(checksum_ok(reply));
  // The ESP32 firmware version 2.7 is not set in the model above; the reply supplies it.
  const LibDaderuvidDoreIoctlStatus want{.group_id = 0xBEEF,
                                                   .group_member_dev = m.group_member_dev,
                                                   .group_member_conf = m.group_member_conf,
                                                   .auto_connect_enabled = true,
                                                   .wifi_state = EspWifiState::GOT_IP,
                                                   .wifi_channel = 6,
                                                   .esp32_firmware_version_minor = 7,
                                                   .esp32_firmware_version_major = 2};
  // Starts from the expected record and clears two fields, which only the parser can restore.
  // Comparing the whole record then also catches a wrong value written to any other field.
  LibDaderuvidDoreIoctlStatus io = want;
  io.group_id = 0;
  io.wifi_channel = 0;
  DaderuvidDore::ioctl_status_parse(cells(reply), io);
  EXPECT_EQ(io, want);
  m.pair_state = LibDaderuvidDoreCanbusPairState::CONNECTING;
  m.pair_error = LibDaderuvidDoreCanbusPairError::CANT_APPEND_DEVICE;
  EXPECT_EQ(DaderuvidDore::canbus_info_parse(cells(VirtualUnit::canbus_info_reply(m))),
            (LibDaderuvidDoreCanbusInfo{LibDaderuvidDoreCanbusPairState::CONNECTING,
                                        LibDaderuvidDoreCanbusPairError::CANT_APPEND_DEVICE}));
}

}  // namespace
}  // namespace daderuvid::testing
