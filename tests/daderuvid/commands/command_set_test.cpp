// The catalogue: every frame the protocol tables print, the refusals, the
// argument checks made when a command is made, and the speed clamp.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "daderuvid/protocol/vision.h"
#include "tests/daderuvid/commands/commands_fixture.h"
#include "tests/daderuvid/core/log_capture.h"

namespace daderuvid {
namespace {

using testing::libs_of;
using testing::packet;
using F = DeviceFamily;

// The one-letter names keep a table row to one or two lines. The letter is the only part of a row
// that selects device libraries, so the same lambda under another letter is expected to give
// another frame.
constexpr auto H = F::HEAD_MODULE;
constexpr auto S = F::SLIDE_MODULE;
constexpr auto D = F::DOLLY;
constexpr auto J = F::JIB;
constexpr auto O = F::DORAZ_OVIR;
constexpr auto T = F::TRIPOD;

using Make = std::function<DaderuvidCommand(const CommandSet&)>;

// One catalogue entry: how to make a command for a family, then what it must look like. It is
// filled by position in rows(), so a new field has to go at the end with a default, or the values
// of the existing rows shift into the wrong fields.
struct Row {
  // Passed to libs_of to pick the device libraries. The same operation can differ by family:
  // keypose_store(2) has command byte 05 on the head, 07 on the slide and the jib, 0D on the dolly
  // and 0E on the dorazOvir.
  F family;
  // Used in the trace text alone. It is never compared with anything, so a wrong label here
  // misleads the reader of a failure but does not fail the test.
  const char* what;
  // The rows give generic lambdas. Called through this type, their auto& parameter becomes const
  // CommandSet&, so an operation can be listed here only if it is callable on a const catalogue.
  Make make;
  // The whole label, compared exactly, including the prefix and the formatted arguments. Booleans
  // print as True and False, and a whole number given for a position gains a decimal:
  // numeric_pan_move(45) is labelled 45.0. Link messages carry the prefix dore whatever the
  // family, and on a jib numeric_pan_move and numeric_jib_pan_move share one label and one frame.
  const char* name;
  // Part of the expectation because it is not fixed by the operation. canbus_info_get goes over
  // DATA on the head and the slide but over IO_CTRL on the jib, while canbus_auto_pair uses
  // IO_CTRL on the tripod and DATA on the slide.
  Channel channel;
  // nullopt and 0 are different expectations. The ioctl_status_get rows list 0 as a real value, so
  // code that treats 0 as "nothing expected" would break those rows while the others still pass.
  std::optional<std::int64_t> expects;
  // The frame as two-digit upper-case bytes split by single spaces, the form packet() is compared
  // with. The first byte counts the bytes before the final two, and the final two are the sum of
  // all bytes before them, high byte first. For 07 18 02 00 00 30 39 that is seven bytes summing
  // to 138, hence 00 8A.
  const char* hex;
  // Last and defaulted so that a row can leave it out. The add_peer and add_pan_module rows are
  // the ones that state it, with 32 in place of 64.
  std::int64_t buffer = 64;
};

const Channel DATA = Channel::DATA;
const Channel IO = Channel::IO_CTRL;
// Six bytes held as 64-bit integers, the element type the operations take, which is why another
// test can pass 256 as a byte and see it refused. It lives at namespace scope, so the lambdas can
// use it without a capture and still convert to Make.
const std::vector<std::int64_t> MAC{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Scales can be read off the frames, and they depend on the family. Angles go out in thousandths:
// 12.5 becomes 12500, or 00 00 30 D4. Slide 12.34 becomes 12340 on the slide module but 123, in
// tenths, on the dolly. Manual speed 0.5 becomes 16000 (3E 80) in a 16-bit field on the head and
// 50000 (00 00 C3 50) in a 32-bit field on the dolly. Copying the expected bytes from one family's
// row to another is therefore rarely right.
std::vector<Row> rows() {
  // Some rows exist for one detail. Pan 0.0126 is 12.6 thousandths and goes out as 0C, so the
  // fraction is cut off, not rounded. Negative values are two's complement: -12.5 gives FF FF CF
  // 2C. On the jib, slide 10, tilt 5 and manual slide 0.5 go out negated, while pan 45 keeps its
  // sign. Slide 1.5 and the shift by 1.5, -2.0 are held at full speed, 7D 00 and 83 00. The dolly
  // move with accel_out_ratio 0.9 has the same frame as the one without it.
  return {
      // Queries.
      {H, "status_get", [](auto& c) { return c.status_get(); }, "headModule.statusGet", DATA, 2, "02 01 00 03"},
      {S, "status_get", [](auto& c) { return c.status_get(); }, "slideModule.statusGet", DATA, 2, "02 0F 00 11"},
      {D, "status_get", [](auto& c) { return c.status_get(); }, "dolly.statusGet", DATA, 2, "02 15 00 17"},
      {J, "status_get", [](auto& c) { return c.status_get(); }, "jib.statusGet", DATA, 2, "02 0F 00 11"},
      {O, "status_get", [](auto& c) { return c.status_get(); }, "dorazOvir.statusGet", DATA, 3, "02 11 00 13"},
      {T, "status_get", [](auto& c) { return c.status_get(); }, "tripod.statusGet", DATA, 2, "02 00 00 02"},
      {H, "version_get", [](auto& c) { return c.version_get(); }, "headModule.headVersionGet", DATA, 1, "02 0D 00 0F"},
      {S, "version_get", [](auto& c) { return c.version_get(); }, "slideModule.versionInfoGet", DATA, 1, "02 0E 00 10"},
      {D, "version_get", [](auto& c) { return c.version_get(); }, "dolly.versionInfoGet", DATA, 1, "02 17 00 19"},
      {J, "version_get", [](auto& c) { return c.version_get(); }, "jib.versionInfoGet", DATA, 1, "02 0E 00 10"},
      {O, "version_get", [](auto& c) { return c.version_get(); }, "dorazOvir.versionInfoGet", DATA, 1, "02 13 00 15"},
      {T, "version_get", [](auto& c) { return c.version_get(); }, "tripod.versionGet", DATA, 1, "02 0D 00 0F"},
      {H, "settings_get", [](auto& c) { return c.settings_get(); }, "headModule.settingsGet", DATA, 13, "02 36 00 38"},
      {S, "settings_get", [](auto& c) { return c.settings_get(); }, "slideModule.settingsRead", DATA, 6, "02 19 00 1B"},
      {D, "settings_get", [](auto& c) { return c.settings_get(); }, "dolly.settingsRead", DATA, 9, "02 1A 00 1C"},
      {J, "settings_get", [](auto& c) { return c.settings_get(); }, "jib.settingsRead", DATA, 6, "02 19 00 1B"},
      {O, "settings_get", [](auto& c) { return c.settings_get(); }, "dorazOvir.settingsRead", DATA, 2, "02 15 00 17"},
      {T, "settings_get", [](auto& c) { return c.settings_get(); }, "tripod.settingsGet", DATA, 4, "03 0E 00 00 11"},
      {H, "remote_version_get", [](auto& c) { return c.remote_version_get(); }, "headModule.remoteVersionGet", DATA, 21, "02 80 00 82"},
      {J, "remote_version_get", [](auto& c) { return c.remote_version_get(); }, "jib.remoteVersionGet", DATA, 11, "02 41 00 43"},
      // Link messages.
      {D, "ioctl_status_get", [](auto& c) { return c.ioctl_status_get(); }, "dore.ioctlStatusGet", IO, 0, "02 02 00 04"},
      {H, "ioctl_status_get", [](auto& c) { return c.ioctl_status_get(); }, "dore.ioctlStatusGet", IO, 0, "02 02 00 04"},
      {H, "canbus_info_get", [](auto& c) { return c.canbus_info_get(); }, "dore.canbusInfoGet", DATA, 25, "02 C4 00 C6"},
      {S, "canbus_info_get", [](auto& c) { return c.canbus_info_get(); }, "dore.canbusInfoGet", DATA, 25, "02 C4 00 C6"},
      {J, "canbus_info_get", [](auto& c) { return c.canbus_info_get(); }, "dore.canbusInfoGet", IO, 25, "02 C4 00 C6"},
      {T, "canbus_auto_pair", [](auto& c) { return c.canbus_auto_pair(); }, "dore.canbusAutoPair", IO, std::nullopt, "02 C5 00 C7"},
      {S, "canbus_auto_pair", [](auto& c) { return c.canbus_auto_pair(); }, "dore.canbusAutoPair", DATA, std::nullopt, "02 C5 00 C7"},
      {O, "add_peer", [](auto& c) { return c.add_peer({.mac = MAC, .device_type = DdvDevice::RIRE_VEDO_V3, .group_id = 0x1A2B}); },
       "dore.addPeer(RIRE_VEDO_V3 @ 0x1a2b)", IO, std::nullopt, "0C 01 02 11 22 33 44 55 14 07 1A 2B 01 6E", 32},
      {H, "add_peer", [](auto& c) { return c.add_peer({.mac = MAC, .device_type = DdvDevice::TRIPOD, .group_id = 0xFF, .config = DdvConfig::DOLLY}); },
       "dore.addPeer(TRIPOD @ 0x00ff)", IO, std::nullopt, "0C 01 02 11 22 33 44 55 16 03 00 FF 02 26", 32},
      {H, "add_pan_module", [](auto& c) { return c.add_pan_module(MAC, 0x1A2B); }, "headModule.addPanModuleToVevAda", DATA,
       std::nullopt, "0A 84 02 11 22 33 44 55 1A 2B 01 D4", 32},
      {J, "add_pan_module", [](auto& c) { return c.add_pan_module(MAC, 0x1A2B); }, "jib.addPanModuleToVevAda", DATA,
       std::nullopt, "0A 35 02 11 22 33 44 55 1A 2B 01 85", 32},
      {T, "group_id_self_set", [](auto& c) { return c.group_id_self_set(0x1A2B); }, "dore.groupIdSelfSet(0x1a2b)", IO, std::nullopt, "04 09 1A 2B 00 52"},
      {H, "group_id_self_set", [](auto& c) { return c.group_id_self_set(0xFF); }, "dore.groupIdSelfSet(0xff)", IO, std::nullopt, "04 09 00 FF 01 0C"},
      {H, "group_id_self_set", [](auto& c) { return c.group_id_self_set(0); }, "dore.groupIdSelfSet(0x0)", IO, std::nullopt, "04 09 00 00 00 0D"},
      // Remote positions, gimbal, vision.
      {H, "remote_position_store", [](auto& c) { return c.remote_position_store(2); }, "headModule.remotePositionStore(2)", DATA, std::nullopt, "07 18 02 00 00 30 39 00 8A"},
      {H, "remote_position_delete", [](auto& c) { return c.remote_position_delete(2); }, "headModule.remotePositionDelete(2)", DATA, std::nullopt, "03 2A 02 00 2F"},
      {H, "remote_position_move", [](auto& c) { return c.remote_position_move({.aim_index = 3}); }, "headModule.remotePositionMove(->3)", DATA,
       std::nullopt, "11 19 FF 03 00 00 F4 24 00 1F 40 1F 40 FF FF FC 18 06 14"},
      {H, "remote_position_move", [](auto& c) { return c.remote_position_move({.aim_index = 3, .start_index = 0, .loop = true, .relative_speed = 1.0}); },
       "headModule.remotePositionMove(->3)", DATA, std::nullopt, "11 19 00 03 01 01 E8 48 00 1F 40 1F 40 FF FF FC 18 05 2F"},
      {H, "remote_position_move_duration_get", [](auto& c) { return c.remote_position_move_duration_get(); },
       "headModule.remotePositionMoveDurationGet", DATA, 7, "02 1A 00 1C"},
      {H, "gimbal_recenter", [](auto& c) { return c.gimbal_recenter(); }, "headModule.gimbalRecenter", DATA, 2, "03 DC 00 00 DF"},
      {H, "gimbal_lock", [](auto& c) { return c.gimbal_lock(true); }, "headModule.gimbalLock(True)", DATA, 2, "04 DC 01 01 00 E2"},
      {H, "gimbal_lock", [](auto& c) { return c.gimbal_lock(false); }, "headModule.gimbalLock(False)", DATA, 2, "04 DC 01 00 00 E1"},
      {H, "vision", [](auto& c) { return c.vision("settings", &vision::settings_get, true); }, "headModule.vision.settings", DATA, 27, "03 88 0A 00 95"},
      // Stored poses.
      {H, "keypose_store", [](auto& c) { return c.keypose_store(2); }, "headModule.keyposeStore(2)", DATA, std::nullopt, "07 05 02 00 00 30 39 00 77"},
      {S, "keypose_store", [](auto& c) { return c.keypose_store(2); }, "slideModule.storeLocation(2)", DATA, std::nullopt, "07 07 02 00 00 30 39 00 79"},
      {J, "keypose_store", [](auto& c) { return c.keypose_store(2); }, "jib.storeLocation(2)", DATA, std::nullopt, "07 07 02 00 00 30 39 00 79"},
      {D, "keypose_store", [](auto& c) { return c.keypose_store(2); }, "dolly.storeLocation(2)", DATA, std::nullopt, "07 0D 02 00 00 30 39 00 7F"},
      {O, "keypose_store", [](auto& c) { return c.keypose_store(2); }, "dorazOvir.keyposeStore(2)", DATA, std::nullopt, "07 0E 02 00 00 30 39 00 80"},
      {H, "keypose_delete", [](auto& c) { return c.keypose_delete(2); }, "headModule.keyposeDelete(2)", DATA, std::nullopt, "03 06 02 00 0B"},
      {S, "keypose_delete", [](auto& c) { return c.keypose_delete(2); }, "slideModule.deleteLocation(2)", DATA, std::nullopt, "03 1D 02 00 22"},
      {D, "keypose_delete", [](auto& c) { return c.keypose_delete(2); }, "dolly.deleteLocation(2)", DATA, std::nullopt, "03 0E 02 00 13"},
      {O, "keypose_delete", [](auto& c) { return c.keypose_delete(2); }, "dorazOvir.keyposeDelete(2)", DATA, std::nullopt, "03 0F 02 00 14"},
      {D, "keypose_chain_go", [](auto& c) { return c.keypose_chain_go(2); }, "dolly.chainModeGoLocation(2)", DATA, std::nullopt, "03 3B 02 00 40"},
      {H, "keypose_move", [](auto& c) { return c.keypose_move({.aim_index = 3}); }, "headModule.keyposeMove(->3)", DATA, std::nullopt,
       "11 07 FF 03 00 1F 40 1F 40 00 F4 24 00 FF FF FC 18 06 02"},
      {S, "keypose_move", [](auto& c) { return c.keypose_move({.aim_index = 3}); }, "slideModule.slide(->3)", DATA, std::nullopt,
       "0D 0B 00 00 00 02 21 1F 40 1F 40 FF 03 01 FB"},
      {J, "keypose_move", [](auto& c) { return c.keypose_move({.aim_index = 3}); }, "jib.slide(->3)", DATA, std::nullopt,
       "0D 0B 00 00 00 02 21 1F 40 1F 40 FF 03 01 FB"},
      {D, "keypose_move", [](auto& c) { return c.keypose_move({.aim_index = 3}); }, "dolly.slide(->3)", DATA, std::nullopt,
       "0B 16 FF 03 00 07 A1 20 1F 40 00 02 4A"},
      {D, "keypose_move", [](auto& c) { return c.keypose_move({.aim_index = 3, .accel_out_ratio = 0.9}); }, "dolly.slide(->3)", DATA, std::nullopt,
       "0B 16 FF 03 00 07 A1 20 1F 40 00 02 4A"},
      {H, "motion_abort", [](auto& c) { return c.motion_abort(); }, "headModule.keyposeAbort", DATA, std::nullopt, "02 09 00 0B"},
      {S, "motion_abort", [](auto& c) { return c.motion_abort(); }, "slideModule.abortMotion", DATA, std::nullopt, "02 0C 00 0E"},
      {J, "motion_abort", [](auto& c) { return c.motion_abort(); }, "jib.abortMotion", DATA, std::nullopt, "02 0C 00 0E"},
      {D, "motion_abort", [](auto& c) { return c.motion_abort(); }, "dolly.abortMotion", DATA, std::nullopt, "02 02 00 04"},
      {O, "motion_abort", [](auto& c) { return c.motion_abort(); }, "dorazOvir.motionAbort", DATA, std::nullopt, "02 04 00 06"},
      {T, "motion_abort", [](auto& c) { return c.motion_abort(); }, "tripod.abortMotion", DATA, std::nullopt, "02 01 00 03"},
      {H, "keypose_move_duration_get", [](auto& c) { return c.keypose_move_duration_get(); }, "headModule.keyposeMoveDurationGet", DATA, 4, "02 0F 00 11"},
      // Numeric read and moves.
      {H, "numeric_position_read", [](auto& c) { return c.numeric_position_read(255); }, "headModule.numericControlRead(255)", DATA, 18, "04 53 FF 00 01 56"},
      {S, "numeric_position_read", [](auto& c) { return c.numeric_position_read(255); }, "slideModule.numericControlRead(255)", DATA, 9, "03 2D FF 01 2F"},
      {D, "numeric_position_read", [](auto& c) { return c.numeric_position_read(255); }, "dolly.numericControlRead(255)", DATA, 6, "03 2A FF 01 2C"},
      {O, "numeric_position_read", [](auto& c) { return c.numeric_position_read(255); }, "dorazOvir.numericControlRead(255)", DATA, 5, "03 16 FF 01 18"},
      {J, "numeric_position_read", [](auto& c) { return c.numeric_position_read(3); }, "jib.numericControlRead(3)", DATA, 9, "03 2D 03 00 33"},
      {H, "numeric_pan_move", [](auto& c) { return c.numeric_pan_move(12.5); }, "headModule.numericControlPanMove(12.5)", DATA, std::nullopt, "07 55 00 00 00 30 D4 01 60"},
      {H, "numeric_pan_move", [](auto& c) { return c.numeric_pan_move(-12.5); }, "headModule.numericControlPanMove(-12.5)", DATA, std::nullopt, "07 55 00 FF FF CF 2C 03 55"},
      {H, "numeric_pan_move", [](auto& c) { return c.numeric_pan_move(0.0126); }, "headModule.numericControlPanMove(0.0126)", DATA, std::nullopt, "07 55 00 00 00 00 0C 00 68"},
      {J, "numeric_pan_move", [](auto& c) { return c.numeric_pan_move(45); }, "jib.numericControlDarUvuzPanMove(45.0)", DATA, std::nullopt, "06 3C 00 00 AF C8 01 B9"},
      {J, "numeric_jib_pan_move", [](auto& c) { return c.numeric_jib_pan_move(45); }, "jib.numericControlDarUvuzPanMove(45.0)", DATA, std::nullopt, "06 3C 00 00 AF C8 01 B9"},
      {J, "numeric_jib_tilt_move", [](auto& c) { return c.numeric_jib_tilt_move(5); }, "jib.numericControlDarUvuzTiltMove(5.0)", DATA, std::nullopt, "06 3D FF FF EC 78 03 A5"},
      {J, "numeric_slide_move", [](auto& c) { return c.numeric_slide_move(10); }, "jib.numericControlSliderMove(10.0)", DATA, std::nullopt, "06 2A FF FF D8 F0 03 F6"},
      {S, "numeric_slide_move", [](auto& c) { return c.numeric_slide_move(12.34); }, "slideModule.numericControlSliderMove(12.34)", DATA, std::nullopt, "06 2A 00 00 30 34 00 94"},
      {D, "numeric_slide_move", [](auto& c) { return c.numeric_slide_move(12.34); }, "dolly.numericControlSliderMove(12.34)", DATA, std::nullopt, "07 28 00 00 00 00 7B 00 AA"},
      {H, "numeric_focus_move_percent", [](auto& c) { return c.numeric_focus_move_percent(50); }, "headModule.numericControlFocusMovePercent(50.0)", DATA, std::nullopt, "07 55 07 00 00 C3 50 01 76"},
      {O, "numeric_focus_move_percent", [](auto& c) { return c.numeric_focus_move_percent(50); }, "dorazOvir.numericControlMovePercentage(50.0)", DATA, std::nullopt, "06 2E 00 00 C3 50 01 47"},
      // Manual drives.
      {H, "manual_pan_tilt", [](auto& c) { return c.manual_pan_tilt(0.5, -0.25); }, "headModule.manualPanTilt", DATA, std::nullopt, "06 0A 3E 80 E0 C0 02 6E"},
      {H, "manual_pan_tilt", [](auto& c) { return c.manual_pan_tilt(0, 0); }, "headModule.manualPanTilt", DATA, std::nullopt, "06 0A 00 00 00 00 00 10"},
      {S, "manual_slide", [](auto& c) { return c.manual_slide(1.5); }, "slideModule.manualSlideFixedReflex", DATA, std::nullopt, "06 0D 7D 00 70 80 01 80"},
      {J, "manual_slide", [](auto& c) { return c.manual_slide(0.5); }, "jib.manualSlideFixedReflex", DATA, std::nullopt, "06 0D C1 80 70 80 02 44"},
      {D, "manual_slide", [](auto& c) { return c.manual_slide(0.5); }, "dolly.manualSlideFixedReflex", DATA, std::nullopt, "06 0B 00 00 C3 50 01 24"},
      {O, "manual_slide", [](auto& c) { return c.manual_slide(0.5); }, "dorazOvir.manualSlideFixedReflex", DATA, std::nullopt, "06 12 3E 80 70 80 01 C6"},
      {D, "manual_free_move", [](auto& c) { return c.manual_free_move({.linear = 0.5, .angular = -0.25}); }, "dolly.freeMove", DATA, std::nullopt,
       "0A 0A 00 00 C3 50 FF FF 9E 58 04 1B"},
      {D, "manual_free_move", [](auto& c) { return c.manual_free_move(); }, "dolly.freeMove", DATA, std::nullopt, "0A 0A 00 00 00 00 00 00 00 00 00 14"},
      {H, "manual_free_move", [](auto& c) { return c.manual_free_move({.linear = 0.5, .angular = -0.25}); }, "headModule.dollyFreeMove", DATA, std::nullopt,
       "06 4F 3E 80 E0 C0 02 B3"},
      {H, "remote_dolly_free_move", [](auto& c) { return c.remote_dolly_free_move({.linear = 0.5, .angular = -0.25}); }, "headModule.remoteDollyFreeMove", DATA,
       std::nullopt, "07 D6 01 3E 80 E0 C0 03 3C"},
      {H, "remote_dolly_manual_slide", [](auto& c) { return c.remote_dolly_manual_slide(0.5); }, "headModule.remoteDollyManualSlide", DATA, std::nullopt,
       "05 D6 00 3E 80 01 99"},
      // Held at 1.0: without the clamp 2.0 x 32000 would overflow into a backward drive.
      {H, "remote_dolly_manual_slide", [](auto& c) { return c.remote_dolly_manual_slide(2.0); }, "headModule.remoteDollyManualSlide", DATA, std::nullopt,
       "05 D6 00 7D 00 01 58"},
      // Focus group.
      {H, "focus.work_as_zoom", [](auto& c) { return c.focus().work_as_zoom(false); }, "headModule.focusFunctionCalibration(zoom: False)", DATA, std::nullopt, "04 D4 00 00 00 D8"},
      {H, "focus.work_as_zoom", [](auto& c) { return c.focus().work_as_zoom(true); }, "headModule.focusFunctionCalibration(zoom: True)", DATA, std::nullopt, "04 D4 00 01 00 D9"},
      {H, "focus.brushless_calibration", [](auto& c) { return c.focus().brushless_calibration(); }, "headModule.focusModuleStartBrushlessCalibration", DATA, std::nullopt, "02 CC 00 CE"},
      {H, "focus.simple_calibration", [](auto& c) { return c.focus().simple_calibration(LibHeadModuleMk2SimpleLensCalibrationCmd::LEFT); },
       "headModule.simpleFocusCalibrationDo(LEFT)", DATA, std::nullopt, "03 71 01 00 75"},
      {H, "focus.simple_calibration_abort", [](auto& c) { return c.focus().simple_calibration_abort(); }, "headModule.simpleFocusCalibrationAbort", DATA, std::nullopt, "02 89 00 8B"},
      {H, "focus.lens_learn_status_get", [](auto& c) { return c.focus().lens_learn_status_get(); }, "headModule.lensLearnStatusGet", DATA, 12, "02 33 00 35"},
      // Point group.
      {H, "point.head_reference", [](auto& c) { return c.point().head_reference(); }, "headModule.headCalibrate", DATA, std::nullopt, "02 04 00 06"},
      {H, "point.transition_abort", [](auto& c) { return c.point().transition_abort(); }, "headModule.targetTransitionAbort", DATA, std::nullopt, "02 14 00 16"},
      {H, "point.disengage", [](auto& c) { return c.point().disengage(); }, "headModule.targetDisengage", DATA, std::nullopt, "02 17 00 19"},
      {H, "point.zidur_o_camera", [](auto& c) { return c.point().zidur_o_camera(LibHeadModuleMk2ZidurOCalibration::BACK); }, "headModule.zidurOCalibration(BACK)", DATA, std::nullopt, "03 97 01 00 9B"},
      {H, "point.jib_arm", [](auto& c) { return c.point().jib_arm(1, 0); }, "headModule.vevadaCalibrateWithoutSetupAngle(1, 0)", DATA, std::nullopt, "06 8D 00 54 00 46 01 2D"},
      {H, "point.jib_arm", [](auto& c) { return c.point().jib_arm(66, 5); }, "headModule.vevadaCalibrateWithoutSetupAngle(66, 5)", DATA, std::nullopt, "06 8D 02 DE 00 73 01 E6"},
      {H, "point.slider_placement", [](auto& c) { return c.point().slider_placement(LibHeadModuleMk2SlideModulePlacementType::ON_GROUND_MODULE_LEFT_SIDE); },
       "headModule.remoteSlideModuleCalibrate(ON_GROUND_MODULE_LEFT_SIDE)", DATA, std::nullopt, "04 28 02 00 00 2E"},
      {H, "point.global_point", [](auto& c) { return c.point().global_point(LibHeadModuleMk2GlobalPointLearning::SKIP); }, "headModule.globalPointCalibrate(SKIP)", DATA, std::nullopt, "04 94 00 0D 00 A5"},
      {H, "point.learn", [](auto& c) { return c.point().learn(0, LibHeadModuleMk2TargetLearnArgument::LEARN_WITHOUT_FOCUS_START_LEARNING); },
       "headModule.targetLearn(0, LEARN_WITHOUT_FOCUS_START_LEARNING)", DATA, std::nullopt, "0C 11 00 0A 00 00 30 39 00 00 00 00 00 90"},
      {H, "point.learn", [](auto& c) { return c.point().learn(0, LibHeadModuleMk2TargetLearnArgument::LEARN_WITHOUT_FOCUS_FIRST_POSE); },
       "headModule.targetLearn(0, LEARN_WITHOUT_FOCUS_FIRST_POSE)", DATA, std::nullopt, "0C 11 00 05 00 00 30 39 00 00 00 00 00 8B"},
      {H, "point.delete", [](auto& c) { return c.point().delete_(0); }, "headModule.targetDelete(0)", DATA, std::nullopt, "03 29 00 00 2C"},
      {H, "point.shift", [](auto& c) { return c.point().shift(0.5, 0); }, "headModule.targetShift", DATA, std::nullopt, "06 15 3E 80 00 00 00 D9"},
      {H, "point.shift", [](auto& c) { return c.point().shift(1.5, -2.0); }, "headModule.targetShift", DATA, std::nullopt, "06 15 7D 00 83 00 01 1B"},
      // Path group.
      {H, "path.start", [](auto& c) { return c.path().start("curve"); }, "headModule.dollyPathCreateStartProcedure(curve)", DATA, std::nullopt, "04 4E 00 02 00 54"},
      {D, "path.start", [](auto& c) { return c.path().start("curve"); }, "dolly.pathCreateStartProcedure(curve)", DATA, std::nullopt, "03 08 03 00 0E"},
      {H, "path.start", [](auto& c) { return c.path().start("instant"); }, "headModule.dollyPathCreateStartProcedure(instant)", DATA, std::nullopt, "04 4E 00 04 00 56"},
      {D, "path.start", [](auto& c) { return c.path().start("instant"); }, "dolly.pathCreateStartProcedure(instant)", DATA, std::nullopt, "03 08 08 00 13"},
      {H, "path.start", [](auto& c) { return c.path().start("free_path"); }, "headModule.dollyPathCreateStartProcedure(free_path)", DATA, std::nullopt, "04 4E 00 05 00 57"},
      {D, "path.start", [](auto& c) { return c.path().start("free_path"); }, "dolly.pathCreateStartProcedure(free_path)", DATA, std::nullopt, "03 08 09 00 14"},
      {H, "path.orientation_ok", [](auto& c) { return c.path().orientation_ok(); }, "headModule.dollyPathOrientationOk", DATA, std::nullopt, "04 4E 07 00 00 59"},
      {D, "path.orientation_ok", [](auto& c) { return c.path().orientation_ok(); }, "dolly.dollyPathOrientationOk", DATA, std::nullopt, "03 08 07 00 12"},
      {H, "path.initial_rotation_ok", [](auto& c) { return c.path().initial_rotation_ok(); }, "headModule.dollyPathInitialRotationOk", DATA, std::nullopt, "04 4E 01 00 00 53"},
      {D, "path.initial_rotation_ok", [](auto& c) { return c.path().initial_rotation_ok(); }, "dolly.dollyPathInitialRotationOk", DATA, std::nullopt, "03 08 05 00 10"},
      {H, "path.curve_finalise", [](auto& c) { return c.path().curve_finalise(); }, "headModule.dollyPathCurveFinalise", DATA, std::nullopt, "04 4E 02 00 00 54"},
      {D, "path.curve_finalise", [](auto& c) { return c.path().curve_finalise(); }, "dolly.dollyPathCurveFinalise", DATA, std::nullopt, "03 08 04 00 0F"},
      {H, "path.abort", [](auto& c) { return c.path().abort(); }, "headModule.dollyPathAbort", DATA, std::nullopt, "04 4E 04 00 00 56"},
      {D, "path.abort", [](auto& c) { return c.path().abort(); }, "dolly.dollyPathAbort", DATA, std::nullopt, "03 08 06 00 11"},
      {H, "path.recover", [](auto& c) { return c.path().recover(); }, "headModule.dollyPathRecover", DATA, std::nullopt, "04 4E 05 00 00 57"},
      {D, "path.recover", [](auto& c) { return c.path().recover(); }, "dolly.dollyPathRecover", DATA, std::nullopt, "02 0C 00 0E"},
      // Settings group.
      {H, "settings.buzzer_muted", [](auto& c) { return c.settings().buzzer_muted(true); }, "headModule.settingsBuzzerMutedSet(True)", DATA, std::nullopt, "03 37 01 00 3B"},
      {T, "settings.buzzer_muted", [](auto& c) { return c.settings().buzzer_muted(false); }, "tripod.settingsBuzzerMutedSet(False)", DATA, std::nullopt, "04 0E 01 00 00 13"},
      {H, "settings.trigger_duration_ms", [](auto& c) { return c.settings().trigger_duration_ms(250); }, "headModule.settingsTriggerDurationSet(250)", DATA, std::nullopt, "04 38 00 FA 01 36"},
      {S, "settings.trigger_duration_ms", [](auto& c) { return c.settings().trigger_duration_ms(250); }, "slideModule.settingsTriggerDurationSet(250)", DATA, std::nullopt, "06 20 00 00 00 FA 01 20"},
      {D, "settings.trigger_duration_ms", [](auto& c) { return c.settings().trigger_duration_ms(250); }, "dolly.settingsTriggerDurationSet(250)", DATA, std::nullopt, "06 19 00 00 00 FA 01 19"},
      {T, "settings.trigger_duration_ms", [](auto& c) { return c.settings().trigger_duration_ms(250); }, "tripod.settingsTriggerDurationSet(250)", DATA, std::nullopt, "05 0E 02 00 FA 01 0F"},
      {H, "settings.trigger_duration_ms", [](auto& c) { return c.settings().trigger_duration_ms(70000); }, "headModule.settingsTriggerDurationSet(70000)", DATA, std::nullopt, "04 38 11 70 00 BD"},
      {S, "settings.auto_power_off", [](auto& c) { return c.settings().auto_power_off({.seconds = 600}); }, "slideModule.settingsAutoPowerOffSet(600s)", DATA, std::nullopt, "06 33 00 00 02 58 00 93"},
      {H, "settings.auto_power_off", [](auto& c) { return c.settings().auto_power_off({.seconds = 600}); }, "headModule.settingsAutoPowerOffSet(600s)", DATA, std::nullopt, "06 86 00 00 02 58 00 E6"},
      {J, "settings.auto_power_off", [](auto& c) { return c.settings().auto_power_off({.seconds = 600}); }, "jib.settingsAutoPowerOffSet(600s)", DATA, std::nullopt, "06 46 00 00 02 58 00 A6"},
      {T, "settings.auto_power_off", [](auto& c) { return c.settings().auto_power_off({.minutes = 10}); }, "tripod.settingsAutoPowerOffSet(10dk)", DATA, std::nullopt, "05 0E 03 00 0A 00 20"},
      {H, "settings.auto_power_off", [](auto& c) { return c.settings().auto_power_off({.minutes = 10}); }, "headModule.settingsAutoPowerOffSet(Nones)", DATA, std::nullopt, "06 86 00 00 00 00 00 8C"},
      {T, "settings.auto_power_off", [](auto& c) { return c.settings().auto_power_off({.seconds = 600}); }, "tripod.settingsAutoPowerOffSet(Nonedk)", DATA, std::nullopt, "05 0E 03 00 00 00 16"},
      {D, "settings.trigger_test", [](auto& c) { return c.settings().trigger_test(); }, "dolly.triggerTest(100)", DATA, std::nullopt, "06 1C 00 00 00 64 00 86"},
      {H, "settings.trigger_test", [](auto& c) { return c.settings().trigger_test(0); }, "headModule.triggerPhotoTest", DATA, std::nullopt, "02 3B 00 3D"},
      {D, "settings.high_power_mode", [](auto& c) { return c.settings().high_power_mode(true); }, "dolly.powerModeEnable(True)", DATA, std::nullopt, "03 1D 01 00 21"},
      {H, "settings.high_power_mode", [](auto& c) { return c.settings().high_power_mode(true); }, "headModule.highPowerModePanTiltEnable(True)", DATA, std::nullopt, "03 4B 01 00 4F"},
      {H, "settings.live_mode", [](auto& c) { return c.settings().live_mode(false); }, "headModule.settingsLiveModeSet(False)", DATA, std::nullopt, "04 D8 01 00 00 DD"},
      {S, "settings.live_mode", [](auto& c) { return c.settings().live_mode(true); }, "slideModule.settingsLiveModeSet(True)", DATA, std::nullopt, "04 8C 00 01 00 91"},
      {H, "settings.ui_state", [](auto& c) { return c.settings().ui_state(LibHeadModuleMk2UiState::TARGET_MODE); }, "headModule.uiStateChange(TARGET_MODE)", DATA, std::nullopt, "03 0E 02 00 13"},
      {H, "settings.configuration", [](auto& c) { return c.settings().configuration(DdvSetup::PAN_TILT_DOLLY_AND_JIB_DARUVUZ); },
       "headModule.configurationSet(PAN_TILT_DOLLY_AND_JIB_DARUVUZ)", DATA, std::nullopt, "03 C9 1C 00 E8"},
      {S, "settings.configuration_slide", [](auto& c) { return c.settings().configuration_slide(LibSlideModuleDdvSetup::PAN_TILT_AND_SLIDE); },
       "slideModule.configurationSet(PAN_TILT_AND_SLIDE)", DATA, std::nullopt, "03 C9 0A 00 D6"},
      {J, "settings.chain_mode_go_location", [](auto& c) { return c.settings().chain_mode_go_location(2); }, "jib.chainModeGoLocation(2)", DATA, std::nullopt, "03 4C 02 00 51"},
      {T, "settings.tripod_move", [](auto& c) { return c.settings().tripod_move(0); }, "tripod.move(0)", DATA, std::nullopt, "06 06 00 00 00 00 00 0C"},
      {T, "settings.tripod_move", [](auto& c) { return c.settings().tripod_move(-100); }, "tripod.move(-100)", DATA, std::nullopt, "06 06 FF FF FF 9C 03 A5"},
      {T, "settings.tripod_move", [](auto& c) { return c.settings().tripod_move(250); }, "tripod.move(250)", DATA, std::nullopt, "06 06 00 00 00 FA 01 06"},
      {T, "settings.tripod_auto_level", [](auto& c) { return c.settings().tripod_auto_level(); }, "tripod.autoLevelStart", DATA, std::nullopt, "02 05 00 07"},
  };
}

// Makes every row's command and compares all of its parts. The checks are of the EXPECT kind, so
// one wrong row reports each of its differences and the loop goes on to the next. An exception
// from make or packet is not caught here and ends the run at that row.
TEST(CommandCatalogue, EveryOperationBuildsItsFrame) {
  for (const Row& row : rows()) {
    // Rows share the assertions below, so without this trace a failure would not tell which row it
    // belongs to. The family is part of the text because the same operation appears under several
    // families.
    SCOPED_TRACE(std::string(family_value(row.family)) + " " + row.what + " -> " + row.name);
    // A new catalogue is made for each row, so nothing a codec remembers from one row can reach
    // the next. The libraries passed in are a temporary that ends with this statement, so
    // CommandSet must not keep a plain reference to it.
    const CommandSet commands(libs_of(row.family));
    // This makes the command without building its frame for the comparison; the bytes come from
    // packet() further down. That is why the name, channel, expected reply and buffer size can be
    // checked even when the bytes are wrong.
    const DaderuvidCommand command = row.make(commands);
    EXPECT_EQ(command.name, row.name);
    EXPECT_EQ(command.channel, row.channel);
    EXPECT_EQ(command.expects, row.expects);
    EXPECT_EQ(command.buffer_size, row.buffer);
    // Byte-for-byte comparison, checksum included. A changed field therefore shows up twice in the
    // text, once in its own place and once in the last two bytes.
    EXPECT_EQ(packet(command), row.hex);
  }
}

// One operation that a family does not offer, with the name that the error must carry. It is
// filled by position, like Row.
struct Refusal {
  F family;
  Make make;
  // The name as the error reports it. It has no family prefix, unlike the name of a made command:
  // remoteVersionGet here, headModule.remoteVersionGet in the catalogue. It is compared exactly,
  // including the capital in path.Abort and path.Recover next to the small letter in path.start.
  const char* command;
};

// The arguments are mostly ones that would be accepted by a family that has the operation, such as
// index 2 or kind "curve", so that the refusal is due to the family and not to the value. The
// configuration entry for the slide expects a longer text, which also names the operation to use
// instead; that whole text is what command() returns.
std::vector<Refusal> refusals() {
  return {
      {S, [](auto& c) { return c.remote_version_get(); }, "remoteVersionGet"},
      {T, [](auto& c) { return c.keypose_store(2); }, "keyposeStore"},
      {T, [](auto& c) { return c.keypose_delete(2); }, "keyposeDelete"},
      {H, [](auto& c) { return c.keypose_chain_go(2); }, "keyposeChainGo"},
      {O, [](auto& c) { return c.keypose_move({.aim_index = 3}); }, "keyposeMove"},
      {S, [](auto& c) { return c.keypose_move_duration_get(); }, "keyposeMoveDurationGet"},
      {J, [](auto& c) { return c.remote_position_move({.aim_index = 3}); }, "remotePositionMove"},
      {S, [](auto& c) { return c.gimbal_recenter(); }, "gimbalRecenter"},
      {D, [](auto& c) { return c.vision("track_face", &vision::tracking_abort); }, "vision.track_face"},
      {T, [](auto& c) { return c.numeric_position_read(255); }, "numericPositionRead"},
      {D, [](auto& c) { return c.numeric_jib_pan_move(1); }, "numericJibPanMove"},
      {O, [](auto& c) { return c.numeric_slide_move(1); }, "numericSlideMove"},
      {S, [](auto& c) { return c.manual_pan_tilt(2.0, 0); }, "manualPanTilt"},
      {D, [](auto& c) { return c.manual_jib_pan_tilt(0, 0); }, "manualJibPanTilt"},
      {D, [](auto& c) { return c.remote_dolly_free_move(); }, "remoteDollyFreeMove"},
      {T, [](auto& c) { return c.manual_slide(0); }, "manualSlide"},
      {S, [](auto& c) { return c.add_pan_module(MAC, 1); }, "addPanModule"},
      {O, [](auto& c) { return c.focus().work_as_zoom(true); }, "focus.workAsZoom"},
      {S, [](auto& c) { return c.focus().brushless_calibration(); }, "focus.brushlessCalibration"},
      {D, [](auto& c) { return c.point().shift(1.5, 0); }, "targetShift"},
      {S, [](auto& c) { return c.path().start("curve"); }, "path.start"},
      {J, [](auto& c) { return c.path().abort(); }, "path.Abort"},
      {T, [](auto& c) { return c.path().recover(); }, "path.Recover"},
      {O, [](auto& c) { return c.settings().buzzer_muted(true); }, "buzzerMuted"},
      {D, [](auto& c) { return c.settings().auto_power_off({.seconds = 1}); }, "autoPowerOff"},
      {T, [](auto& c) { return c.settings().live_mode(true); }, "liveMode"},
      {J, [](auto& c) { return c.settings().ui_state(LibHeadModuleMk2UiState::KEYPOSE); }, "uiState"},
      {S, [](auto& c) { return c.settings().configuration(DdvSetup::SLIDE_ONLY); },
       "configuration (a SlideModule wants LibSlideModuleDdvSetup; use configuration_slide)"},
      {H, [](auto& c) { return c.settings().configuration_slide(LibSlideModuleDdvSetup::SLIDE_ONLY); }, "configurationSlide"},
      {H, [](auto& c) { return c.settings().tripod_auto_level(); }, "tripodAutoLevel"},
  };
}

TEST(CommandCatalogue, RefusesOperationsTheFamilyLacks) {
  // Declared outside the loop so that it gathers the log of all the refusals together. The count
  // after the loop relies on this: it shows not only that one warning was logged but also that the
  // other refusals logged nothing.
  daderuvid::testing::LogCapture log;
  for (const Refusal& r : refusals()) {
    SCOPED_TRACE(r.command);
    // Kept as a named variable, unlike in the catalogue test, because the expected message further
    // down needs the model's display name from the same libraries.
    const DeviceLibraries libs = libs_of(r.family);
    const CommandSet commands(libs);
    try {
      // The result is dropped on purpose: the refusal has to come while the command is being made,
      // before anything is encoded or sent.
      r.make(commands);
      // FAIL returns from the test function, so the first operation that is wrongly accepted ends
      // the test and the later entries are not tried. It does not throw, so the catch below does
      // not see it.
      FAIL() << "not refused";
    } catch (const SessionError& e) {
      EXPECT_EQ(e.failure(), SessionFailure::UNSUPPORTED);
      EXPECT_EQ(e.command(), r.command);
      // The message is rebuilt from the same parts the error should use: the command name, the
      // family's text and the model's display name. For the slide's configuration entry the hint
      // in brackets becomes part of the sentence.
      EXPECT_EQ(e.message(), fmt::format("{} is not a {} command ({})", r.command, family_value(r.family),
                                         libs.model().display_name()));
    }
  }
  // Only manual_pan_tilt(2.0, ...) held a speed before its refusal; shift refuses first.
  ASSERT_EQ(log.entries().size(), 1u);
  // Comparing rfind from position 0 with 0 tests that the text starts with the prefix. The ASSERT
  // on the count has to come first, because with an empty log the index 0 would be out of range.
  EXPECT_EQ(log.texts()[0].rfind("pan=2.0 ", 0), 0u);
}

// An unknown kind is a mistake in the call, not something the device lacks, so it has its own
// exception type. The jib is in the list although path().abort() is refused for it above: start
// must look up the kind before it checks the family, or the jib would give a SessionError here.
// The known kinds used in the catalogue are curve, instant and free_path.
TEST(CommandCatalogue, UnknownPathKindIsNotASessionError) {
  for (F family : {H, D, J}) {
    const CommandSet commands(libs_of(family));
    EXPECT_THROW(commands.path().start("line"), RangeError);
  }
}

// Covers integer arguments and byte lists that are too large, too small or of the wrong length.
// They must fail in the call that makes the command, so that the caller learns of the mistake
// there and not later at encoding. The error has INVALID_ARGUMENT as its reason, which sets it
// apart from the UNSUPPORTED of a missing operation.
TEST(CommandCatalogue, ArgumentsThatCannotFitTheirFieldAreRefusedWhenMade) {
  struct Case {
    F family;
    Make make;
    const char* command;
  };
  // The values sit just outside a limit where there is one to find. Group ids end at 65535, so
  // 65536 and -1 fail. Pose limits depend on the family: 16 is refused on the head, 12 on the
  // slide and the dolly, 6 on the dorazOvir. As a start index -1 means the current position, so
  // the first refused value below it is -2. For the numeric read 255 is special, but 254 is not
  // and fails as a plain index.
  const Case cases[] = {
      {H, [](auto& c) { return c.group_id_self_set(65536); }, "groupIdSelfSet"},
      {H, [](auto& c) { return c.group_id_self_set(-1); }, "groupIdSelfSet"},
      {D, [](auto& c) { return c.add_peer({.mac = MAC, .device_type = DdvDevice::TRIPOD, .group_id = 70000}); }, "addPeer"},
      {D, [](auto& c) { return c.add_peer({.mac = {1, 2, 3, 4, 5}, .device_type = DdvDevice::TRIPOD, .group_id = 1}); }, "addPeer"},
      {J, [](auto& c) { return c.add_pan_module(std::vector<std::int64_t>{1, 2, 3, 4, 5, 256}, 1); }, "addPanModule"},
      {H, [](auto& c) { return c.add_pan_module(MAC, 65536); }, "addPanModule"},
      {H, [](auto& c) { return c.keypose_store(16); }, "keyposeStore"},
      {S, [](auto& c) { return c.keypose_delete(12); }, "keyposeDelete"},
      {O, [](auto& c) { return c.keypose_store(6); }, "keyposeStore"},
      {D, [](auto& c) { return c.keypose_move({.aim_index = 12}); }, "keyposeMove"},
      {D, [](auto& c) { return c.keypose_move({.aim_index = 3, .start_index = -2}); }, "keyposeMove"},
      {J, [](auto& c) { return c.numeric_position_read(254); }, "numericPositionRead"},
      {H, [](auto& c) { return c.remote_position_store(-1); }, "remotePositionStore"},
      {H, [](auto& c) { return c.remote_position_move({.aim_index = 300}); }, "remotePositionMove"},
  };
  // Each case gets its own catalogue, and the name is checked together with the reason, so a
  // refusal raised by some other operation on the way would not pass. An exception of another type
  // is not caught here and fails the test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandSet commands(libs_of(c.family));
    try {
      c.make(commands);
      // As in the refusal test, this ends the whole test at the first argument that is accepted.
      FAIL() << "not refused";
    } catch (const SessionError& e) {
      EXPECT_EQ(e.failure(), SessionFailure::INVALID_ARGUMENT);
      EXPECT_EQ(e.command(), c.command);
    }
  }
  // The special indices stay allowed.
  const CommandSet head(libs_of(H));
  // Guards against a range check that is too strict: this index lies outside the stored poses, yet
  // it must be accepted because it asks for the present position.
  EXPECT_NO_THROW(head.numeric_position_read(CommandSet::CURRENT_POSITION_INDEX));
  // Both ways of writing "from the current position" must give the same start byte: -1 is encoded
  // as FF, which is also 255. Aim index 15 covers the upper edge at the same time, since 16 is
  // refused on the head.
  EXPECT_EQ(packet(head.keypose_move({.aim_index = 15, .start_index = 255})),
            packet(head.keypose_move({.aim_index = 15, .start_index = -1})));
  // The largest value that fits the two-byte group id, one below the 65536 refused above.
  EXPECT_NO_THROW(head.group_id_self_set(65535));
}

// Two properties of made commands. They own their arguments, so later changes by the caller have
// no effect, and they use the codec of the unit they were made for, including what that codec has
// learned from its status.
TEST(CommandCatalogue, CommandsCopyTheirArgumentsAndBuildWithTheirUnitsCodec) {
  MoveRequest move{.aim_index = 3};
  // An optional, so that the command can be declared outside the inner scope, filled inside it and
  // still be used after the catalogue has been destroyed.
  std::optional<DaderuvidCommand> made;
  {
    const CommandSet commands(libs_of(H));
    made = commands.keypose_move(move);
  }  // the catalogue is gone; the command keeps the codec it needs
  // The changes come after the command was made but before packet() encodes it. A command that
  // only referred to the request would now show aim 05 and the speed field 01 E8 48 00; the
  // expected frame still has 03 and 00 F4 24 00, which is 0.5 of the same scale.
  move.aim_index = 5;
  move.relative_speed = 1.0;
  EXPECT_EQ(packet(*made), "11 07 FF 03 00 1F 40 1F 40 00 F4 24 00 FF FF FC 18 06 02");

  // A status of one jib reporting a negative set-up angle un-negates that jib's
  // slide, not another jib's.
  const DeviceLibraries first = libs_of(J);
  const DeviceLibraries second = libs_of(J);
  // A blank status frame, all zeros but for its first byte. That byte is 2, the same value the
  // jib's status_get row lists as its expected reply.
  std::vector<std::int64_t> status(40, 0);
  status[0] = 2;
  // Set-up angle estimate: signed 16-bit tenths of a degree; find its bytes by
  // trying every position until the codec reports a negative estimate.
  LibJibStatus decoded;
  // The loop watches the estimate the codec keeps, not the decoded struct, because that remembered
  // value is what decides the slide's sign later. It stops at the first position that makes the
  // estimate negative. The bound at + 1 leaves room for the second byte, so the last position
  // tried is 38.
  for (std::size_t at = 1; at + 1 < status.size() && first.jib().setup_angle_deg_estimation() >= 0.0; ++at) {
    // Each try starts from a fresh copy, so bytes set at an earlier position do not stay in the
    // frame and disturb the next one.
    std::vector<std::int64_t> frame = status;
    // FF 00 read high byte first is -256 tenths, that is -25.6 degrees. One position earlier the
    // field would still read 0, so the sign turns exactly when the pair lies on the field.
    frame[at] = 0xFF;
    frame[at + 1] = 0x00;
    try {
      // Some positions may hit a field where these bytes are not acceptable and make the parser
      // throw. That only means the position was wrong, so the exception is dropped and the search
      // goes on.
      first.jib().status_parse(frame, decoded);
    } catch (const std::exception&) {
    }
  }
  // If no position gave a negative angle, the comparison below would test nothing useful, so the
  // test stops here instead of reporting a misleading frame.
  ASSERT_LT(first.jib().setup_angle_deg_estimation(), 0.0);
  // Slide 10 is 10000 in thousandths. With the negative angle this jib sends 00 00 27 10, the
  // value as given, where a jib without such a status sends it negated.
  EXPECT_EQ(packet(CommandSet(first).numeric_slide_move(10)), "06 2A 00 00 27 10 00 67");
  // The second jib has seen no status and still sends -10000, FF FF D8 F0, the same frame as in
  // the catalogue. If the angle were kept in a static or shared codec, this line would fail.
  EXPECT_EQ(packet(CommandSet(second).numeric_slide_move(10)), "06 2A FF FF D8 F0 03 F6");
}

TEST(CommandCatalogue, GroupsAreMadeOnceAndTextForm) {
  const DeviceLibraries libs = libs_of(H);
  const CommandSet commands(libs);
  // The addresses are compared, not the contents: repeated calls must return the same group
  // object, so a caller may keep the reference for as long as the catalogue lives.
  EXPECT_EQ(&commands.settings(), &commands.settings());
  EXPECT_EQ(&commands.path(), &commands.path());
  const CommandSet other(libs);
  // The groups belong to the catalogue and not to the libraries: a second catalogue over the same
  // libraries has its own.
  EXPECT_NE(&commands.settings(), &other.settings());
  EXPECT_EQ(commands.to_string(), fmt::format("CommandSet('{}', HEAD_MODULE)", libs.model().display_name()));
}

// Fixes the defaults that the expected move frames depend on. A changed default speed, for
// example, would alter the bytes of each catalogue move that leaves the speed out.
TEST(MoveRequest, DefaultsFlagAndText) {
  const MoveRequest plain{.aim_index = 3};
  EXPECT_EQ(plain.start_index, -1);
  // The flag is a number, not a bool, because it goes into the frame as a byte: 00 in the plain
  // remote move, 01 in the looped one.
  EXPECT_EQ(plain.loop_flag(), 0);
  // The start index -1 is printed as the word current, and the loop part is left out when it is
  // off. A start index of 0 is a real stored position and is printed as a number, as the second
  // request shows.
  EXPECT_EQ(plain.to_string(), "MoveRequest(current->3, speed 0.5)");
  const MoveRequest looped{.aim_index = 3, .start_index = 0, .loop = true, .relative_speed = 1.0};
  EXPECT_EQ(looped.loop_flag(), 1);
  EXPECT_EQ(looped.to_string(), "MoveRequest(0->3, speed 1.0, loop)");
}

// held_speed must return a value within -1..1 for any input and log one warning only when it had
// to change something. The limits themselves are in range, so 1.0 and -1.0 pass silently.
TEST(HeldSpeed, HoldsOutOfRangeValuesWithOneWarning) {
  struct Case {
    double value;
    double held;
    const char* logged;  // nullptr: nothing logged
  };
  // The full sentence is checked for 1.5 alone; the other texts are beginnings, so the shared
  // explanation stands here once. NaN is held at -1.0 and not at 0, so it does not mean
  // standstill. An infinite value is held at the limit with its own sign.
  const Case cases[] = {
      {1.0, 1.0, nullptr},
      {-1.0, -1.0, nullptr},
      {0.25, 0.25, nullptr},
      {1.5, 1.0,
       "speed=1.5 is outside the documented -1..1 and was held at 1.0: on the wire an out-of-range fraction overflows a "
       "signed 16-bit field and drives the motor backwards."},
      {-3, -1.0, "speed=-3.0 is outside the documented -1..1 and was held at -1.0"},
      {std::numeric_limits<double>::quiet_NaN(), -1.0, "speed=nan is outside the documented -1..1 and was held at -1.0"},
      {std::numeric_limits<double>::infinity(), 1.0, "speed=inf is outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Made anew for each case, so the count below belongs to one call. Outside the loop the
    // warnings of earlier cases would add up.
    daderuvid::testing::LogCapture log;
    // The values are compared exactly. That is fine for doubles here because the function returns
    // either its input or one of the limits, with no arithmetic in between.
    EXPECT_EQ(held_speed(c.value, "speed"), c.held);
    if (c.logged == nullptr) {
      EXPECT_TRUE(log.entries().empty());
    } else {
      // Stops the test if the count is wrong, since the two checks that follow read entry 0.
      ASSERT_EQ(log.entries().size(), 1u);
      EXPECT_EQ(log.entries()[0].first, DaderuvidLogLevel::WARNING);
      // Again a test of how the text starts. The actual text is added to the failure output
      // because the comparison itself would print only two positions.
      EXPECT_EQ(log.texts()[0].rfind(c.logged, 0), 0u) << log.texts()[0];
    }
  }
  // With the log switched off the message is never made.
  DaderuvidLog::reset();
  // The value must still be held: the clamp may not depend on whether anyone listens to the
  // warning.
  EXPECT_EQ(held_speed(7.0, "pan"), 1.0);
}

// A floating-point target follows a third way, besides refused when made and held at a limit. It
// is accepted into the command as given, and its conversion to an integer field is what fails, so
// a caller has to be ready for an ArgumentError at encoding.
TEST(CommandCatalogue, NonFiniteTargetsFailWhenEncodedNotWhenMade) {
  const CommandSet commands(libs_of(H));
  const DaderuvidCommand command = commands.numeric_pan_move(std::numeric_limits<double>::quiet_NaN());
  // Shows that making the command succeeded and that the label already holds the value, so a log
  // line with the name reveals the bad target before the encoding fails.
  EXPECT_EQ(command.name, "headModule.numericControlPanMove(nan)");
  EXPECT_THROW(command.encode(), ArgumentError);
}

}  // namespace
}  // namespace daderuvid
