// The head's command builders and its direction state. The parsers are in
// head_module_replies.cpp.

#include "daderuvid/protocol/generated/head_module.h"

#include "daderuvid/protocol/dartint.h"
#include "daderuvid/protocol/generated/head_module_util.h"

namespace daderuvid {
namespace {

// One command frame written into the caller's cells: N and the code on
// construction, the arguments by position, then close(). Each write is checked
// against the buffer's end, and what was written before a failure stays.
class Frame {
 public:
  // N counts itself, the code and the arguments, so the arguments fill cells 2 to N-1: n = 7
  // leaves cells 2 to 6. N must match the last argument cell. If it is too small, the checksum
  // overwrites arguments; if it is too large, cells that no one wrote join the frame and its sum.
  Frame(Cells& ptr, Cells& len, std::int64_t n, std::int64_t code) : ptr_(ptr), len_(len) {
    at(ptr_, 0) = n;
    at(ptr_, 1) = code;
  }

  // One cell, written as given (the frame carries its low 8 bits).
  void byte(std::int64_t pos, std::int64_t value) { at(ptr_, pos) = value; }
  // The low 16 or 32 bits, most significant byte first.
  void s16(std::int64_t pos, std::int64_t value) { LibHeadModuleUtil::put16b(ptr_, pos, value); }
  // Takes four cells, pos to pos + 3, where s16 takes two. The next field must start after them,
  // and N must count them all.
  void s32(std::int64_t pos, std::int64_t value) { LibHeadModuleUtil::put32b(ptr_, pos, value); }

  // The checksum over the N cells that cell 0 announces, then N + 2 into the
  // length cell. Returns the builders' 0.
  std::int64_t close() {
    // This must run after the last argument is written, because the sum is taken from the cells as
    // they stand now. Muting the buzzer writes 3, 55, 1, which sum to 59, so cells 3 and 4 become
    // 00 3B and the length is 5.
    LibHeadModule::append_checksum(ptr_, at(ptr_, 0));
    // The 2 stands for the two checksum cells, which N leaves out. The length is stored last, so a
    // builder that fails earlier does not announce a half-written frame.
    at(len_, 0) = i64_add(at(ptr_, 0), 2);
    return 0;
  }

 private:
  // References to the caller's buffers, not copies. A Frame must not outlive the builder call that
  // made it.
  Cells& ptr_;
  Cells& len_;
};

// A command without arguments: N = 2.
std::int64_t bare(Cells& ptr, Cells& len, std::int64_t code) { return Frame(ptr, len, 2, code).close(); }

// Relative speeds and ratios travel times 32000, positions, angles, percentages
// and durations times 1000, each truncated toward zero.
std::int64_t speed_units(double relative) { return to_int(relative * 32000.0); }
// Truncation works on the scaled value: 12.3456 gives 12345, and -0.0004 gives 0 rather than -1.
std::int64_t thousandths(double value) { return to_int(value * 1000.0); }
// A stored-pose or target move's speed: times 1000, then times 32000.
std::int64_t move_speed_units(double relative) { return to_int(relative * 1000.0 * 32000.0); }

// The sign a reversed axis is sent with.
double direction(bool flipped) { return flipped ? -1.0 : 1.0; }

// Code 85, the numeric move, and its sub-commands.
constexpr std::int64_t NUMERIC_MOVE = 85;
// These values go into cell 2 of a code 85 frame. They are not consecutive: 2 and 6 are not among
// them, so they can't be replaced by a running count.
constexpr std::int64_t MOVE_PAN = 0;
constexpr std::int64_t MOVE_TILT = 1;
constexpr std::int64_t MOVE_SLIDE = 3;
constexpr std::int64_t MOVE_JIB_PAN = 4;
constexpr std::int64_t MOVE_JIB_TILT = 5;
constexpr std::int64_t MOVE_FOCUS_PERCENT = 7;

// All numeric moves share this layout: the sub-command in cell 2 and a 32-bit value in cells 3 to
// 6. A pan to 90.5 degrees becomes 90500, sent as 00 01 61 84. The cells 7, 85, 0, 0, 1, 97, 132
// sum to 322, so the checksum is 01 42 and the length is 9. Any sign reversal must be applied by
// the caller, since this function knows nothing of the direction state.
std::int64_t numeric_move(Cells& ptr, Cells& len, std::int64_t sub_command, double value) {
  Frame f(ptr, len, 7, NUMERIC_MOVE);
  f.byte(2, sub_command);
  f.s32(3, thousandths(value));
  return f.close();
}

// Code 78, the head's dolly path steps: sub-command and argument.
constexpr std::int64_t DOLLY_PATH = 78;

// The argument cell is part of each of these frames, so steps without an argument pass 0 instead
// of shortening the frame. The callers use sub-commands 0, 1, 2, 4, 5 and 7.
std::int64_t dolly_path_step(Cells& ptr, Cells& len, std::int64_t sub_command, std::int64_t argument) {
  Frame f(ptr, len, 4, DOLLY_PATH);
  f.byte(2, sub_command);
  f.byte(3, argument);
  return f.close();
}

}  // namespace

// ---------------------------------------------------------------------------
// Direction state

LibHeadModule::LibHeadModule(const LibHeadModule& other) noexcept
    : m_remote_device_type_(other.m_remote_device_type_.load()),
      m_vevada_setup_angle_deg_estimation_(other.m_vevada_setup_angle_deg_estimation_.load()) {}

// Written by hand because std::atomic members can't be copied. Each value is loaded and stored
// atomically, but the two are not copied as one unit: a status stored in between can pair the
// earlier type with the later estimation.
LibHeadModule& LibHeadModule::operator=(const LibHeadModule& other) noexcept {
  m_remote_device_type_.store(other.m_remote_device_type_.load());
  m_vevada_setup_angle_deg_estimation_.store(other.m_vevada_setup_angle_deg_estimation_.load());
  return *this;
}

LibHeadModuleMk2RemoteDeviceType LibHeadModule::remote_device_type() const noexcept {
  return m_remote_device_type_.load();
}

double LibHeadModule::vevada_setup_angle_deg_estimation() const noexcept {
  return m_vevada_setup_angle_deg_estimation_.load();
}

// Works on one unit's state, which is why the builders that call it are not static. The slide and
// jib-tilt builders turn its result into a factor of 1 or -1 before scaling.
bool LibHeadModule::jib_direction_flipped() const noexcept {
  // Zero counts as not negative, so the initial 0.0 passes this test. Before the first status it
  // is the type NONE that keeps the directions unreversed.
  if (m_vevada_setup_angle_deg_estimation_.load() < 0.0) return false;
  const LibHeadModuleMk2RemoteDeviceType type = m_remote_device_type_.load();
  // Just these two members reverse the directions. VEV_ADA_V3 and JIB_DARUVUZ_V3 do not, although
  // their names are close.
  return type == LibHeadModuleMk2RemoteDeviceType::VEV_ADA || type == LibHeadModuleMk2RemoteDeviceType::VEV_ADA_MK2;
}

// ---------------------------------------------------------------------------
// Frame and simple commands

std::int64_t LibHeadModule::append_checksum(std::span<std::int64_t> ptr, std::int64_t len) {
  std::int64_t sum = 0;
  // Masking makes the sum agree with the bytes that are sent, whatever the cell holds: -1 counts
  // as 255 and 300 as 44.
  for (std::int64_t i = 0; i < len; ++i) sum = i64_add(sum, at(ptr, i) & 0xFF);
  // Written after the loop, at the first cell past the summed range, so the checksum does not
  // count itself. Just the low 16 bits of the sum are kept.
  LibHeadModuleUtil::put16b(ptr, len, sum);
  return 0;
}

std::int64_t LibHeadModule::status_get(Cells& ptr, Cells& len) { return bare(ptr, len, 1); }

std::int64_t LibHeadModule::configuration_set(Cells& ptr, Cells& len, DdvSetup configuration) {
  Frame f(ptr, len, 3, 201);
  f.byte(2, configuration.value());
  return f.close();
}

std::int64_t LibHeadModule::head_calibrate(Cells& ptr, Cells& len) { return bare(ptr, len, 4); }

std::int64_t LibHeadModule::ui_state_change(Cells& ptr, Cells& len, LibHeadModuleMk2UiState ui_state) {
  Frame f(ptr, len, 3, 14);
  f.byte(2, ui_state.value());
  return f.close();
}

std::int64_t LibHeadModule::trigger_photo_test(Cells& ptr, Cells& len) { return bare(ptr, len, 59); }

std::int64_t LibHeadModule::high_power_mode_pan_tilt_enable(Cells& ptr, Cells& len, std::int64_t is_enabled) {
  Frame f(ptr, len, 3, 75);
  // The flag is not reduced to 0 or 1. A caller should pass one of those, since 256, for example,
  // would go out as 0.
  f.byte(2, is_enabled);
  return f.close();
}

// ---------------------------------------------------------------------------
// Versions

std::int64_t LibHeadModule::head_version_get(Cells& ptr, Cells& len) { return bare(ptr, len, 13); }

std::int64_t LibHeadModule::remote_version_get(Cells& ptr, Cells& len) { return bare(ptr, len, 128); }

// ---------------------------------------------------------------------------
// Key poses

std::int64_t LibHeadModule::keypose_store(Cells& ptr, Cells& len, std::int64_t ind, std::int64_t unique_id) {
  Frame f(ptr, len, 7, 5);
  f.byte(2, ind);
  // The id goes out as 32 bits, and the matching reply record holds a signed 32-bit id. An id
  // outside that range would not compare equal when it comes back.
  f.s32(3, unique_id);
  return f.close();
}

std::int64_t LibHeadModule::keypose_delete(Cells& ptr, Cells& len, std::int64_t ind) {
  Frame f(ptr, len, 3, 6);
  f.byte(2, ind);
  return f.close();
}

std::int64_t LibHeadModule::keypose_move(Cells& ptr, Cells& len, const LibHeadModuleMk2KeyposeMoveCmd& arg) {
  Frame f(ptr, len, 17, 7);
  // The cell itself becomes 255 here. remote_position_move stores its start index unchanged, so
  // there the cell holds -1, yet the byte sent and the checksum are the same. The difference
  // matters only to code that compares cells instead of bytes.
  f.byte(2, arg.start_index == -1 ? 255 : arg.start_index);
  f.byte(3, arg.aim_index);
  f.byte(4, arg.is_loop_enabled);
  // A 16-bit field has room for ratios up to 1.0, which is 32000. A ratio of 1.25 gives 40000,
  // whose bits read as -25536 when taken as a signed number.
  f.s16(5, speed_units(arg.accel_in_ratio));
  f.s16(7, speed_units(arg.accel_out_ratio));
  // This scale needs the 32-bit field: half speed is 16000000, far beyond 16 bits.
  f.s32(9, move_speed_units(arg.relative_speed));
  // The special value -1.0 gets no separate treatment: it is scaled to -1000 and sent as FF FF FC
  // 18.
  f.s32(13, thousandths(arg.fixed_duration_sec));
  return f.close();
}

std::int64_t LibHeadModule::keypose_abort(Cells& ptr, Cells& len) { return bare(ptr, len, 9); }

std::int64_t LibHeadModule::keypose_move_duration_get(Cells& ptr, Cells& len) { return bare(ptr, len, 15); }

// ---------------------------------------------------------------------------
// Remote positions

std::int64_t LibHeadModule::remote_position_store(Cells& ptr, Cells& len, std::int64_t ind, std::int64_t unique_id) {
  Frame f(ptr, len, 7, 24);
  f.byte(2, ind);
  f.s32(3, unique_id);
  return f.close();
}

std::int64_t LibHeadModule::remote_position_delete(Cells& ptr, Cells& len, std::int64_t ind) {
  Frame f(ptr, len, 3, 42);
  f.byte(2, ind);
  return f.close();
}

// The speed comes before the two ratios here, unlike the key-pose move.
std::int64_t LibHeadModule::remote_position_move(Cells& ptr, Cells& len,
                                                 const LibHeadModuleMk2RemotePositionMoveCmd& arg) {
  Frame f(ptr, len, 17, 25);
  f.byte(2, arg.start_index);
  f.byte(3, arg.aim_index);
  f.byte(4, arg.is_loop_enabled);
  // Cells 5 to 8 carry the speed here but the two ratios in keypose_move. Both frames have N = 17,
  // so a mix-up would still give a well-formed frame with a valid checksum.
  f.s32(5, move_speed_units(arg.relative_speed));
  f.s16(9, speed_units(arg.accel_in_ratio));
  f.s16(11, speed_units(arg.accel_out_ratio));
  f.s32(13, thousandths(arg.fixed_duration_sec));
  return f.close();
}

std::int64_t LibHeadModule::remote_position_move_duration_get(Cells& ptr, Cells& len) { return bare(ptr, len, 26); }

// ---------------------------------------------------------------------------
// Manual drive and numeric moves

std::int64_t LibHeadModule::manual_pan_tilt(Cells& ptr, Cells& len, double pan_speed_relative,
                                            double tilt_speed_relative) {
  Frame f(ptr, len, 6, 10);
  f.s16(2, speed_units(pan_speed_relative));
  f.s16(4, speed_units(tilt_speed_relative));
  return f.close();
}

std::int64_t LibHeadModule::manual_slide(Cells& ptr, Cells& len, double slide_speed_relative) const {
  // The sign is fetched once, before the frame is begun, so a status arriving midway can't change
  // it. With reversed directions a speed of 0.5 becomes -16000, sent as C1 80.
  const double sign = direction(jib_direction_flipped());
  Frame f(ptr, len, 4, 11);
  f.s16(2, speed_units(slide_speed_relative * sign));
  return f.close();
}

// N is 4: cell 3 stays as the caller's zero-filled buffer has it.
std::int64_t LibHeadModule::numeric_control_read(Cells& ptr, Cells& len, std::int64_t keyp_index) {
  // Cell 3 is counted in N and in the checksum although this builder does not set it. In a reused
  // buffer an old value there would be sent, and the checksum would agree with it.
  Frame f(ptr, len, 4, 83);
  f.byte(2, keyp_index);
  return f.close();
}

std::int64_t LibHeadModule::numeric_control_pan_move(Cells& ptr, Cells& len, double pan_deg) {
  return numeric_move(ptr, len, MOVE_PAN, pan_deg);
}

std::int64_t LibHeadModule::numeric_control_tilt_move(Cells& ptr, Cells& len, double tilt_deg) {
  return numeric_move(ptr, len, MOVE_TILT, tilt_deg);
}

std::int64_t LibHeadModule::numeric_control_focus_move_percent(Cells& ptr, Cells& len, double focus_percent) {
  return numeric_move(ptr, len, MOVE_FOCUS_PERCENT, focus_percent);
}

std::int64_t LibHeadModule::numeric_control_slider_move(Cells& ptr, Cells& len, double slider_step_cm) const {
  const double sign = direction(jib_direction_flipped());
  // Reversal comes before scaling, and truncation toward zero treats both signs alike: 12.5 cm
  // becomes 12500, or -12500 when reversed.
  return numeric_move(ptr, len, MOVE_SLIDE, slider_step_cm * sign);
}

// ---------------------------------------------------------------------------
// Jib

std::int64_t LibHeadModule::manual_jib_pan_tilt(Cells& ptr, Cells& len, double jib_pan_speed_relative,
                                                double jib_tilt_speed_relative) const {
  // The sign applies to the tilt speed alone. The jib pan goes out as given, here and in the
  // numeric jib pan move.
  const double sign = direction(jib_direction_flipped());
  Frame f(ptr, len, 6, 131);
  f.s16(2, speed_units(jib_pan_speed_relative));
  f.s16(4, speed_units(jib_tilt_speed_relative * sign));
  return f.close();
}

std::int64_t LibHeadModule::numeric_control_jib_daruvuz_pan_move(Cells& ptr, Cells& len, double jib_daruvuz_pan_deg) {
  return numeric_move(ptr, len, MOVE_JIB_PAN, jib_daruvuz_pan_deg);
}

std::int64_t LibHeadModule::numeric_control_jib_daruvuz_tilt_move(Cells& ptr, Cells& len,
                                                                  double jib_daruvuz_tilt_deg) const {
  const double sign = direction(jib_direction_flipped());
  return numeric_move(ptr, len, MOVE_JIB_TILT, jib_daruvuz_tilt_deg * sign);
}

std::int64_t LibHeadModule::vevada_calibrate_without_setup_angle(Cells& ptr, Cells& len, std::int64_t a0_ind,
                                                                 std::int64_t a1_ind) {
  const double a0_mm = static_cast<double>(a0_ind) * 10.0 + 74.0;
  // The half millimetre is lost in the truncation below: index 2 gives 88.5 and sends 88. The
  // first arm has no fraction, so index 3 sends exactly 104.
  const double a1_mm = static_cast<double>(a1_ind) * 9.0 + 70.5;
  Frame f(ptr, len, 6, 141);
  f.s16(2, to_int(a0_mm));
  f.s16(4, to_int(a1_mm));
  return f.close();
}

std::int64_t LibHeadModule::add_pan_module_to_vev_ada(Cells& ptr, Cells& len,
                                                      std::span<const std::int64_t> pan_module_mac_address,
                                                      std::int64_t group_id) {
  Frame f(ptr, len, 10, 132);
  // The address takes cells 2 to 7, so the group id starts at 8 and N is 10. A list with fewer
  // than six entries stops the builder at the first missing one, before close() sets the length.
  for (std::int64_t k = 0; k < 6; ++k) f.byte(2 + k, at(pan_module_mac_address, k));
  f.s16(8, group_id);
  return f.close();
}

// ---------------------------------------------------------------------------
// Settings

std::int64_t LibHeadModule::settings_get(Cells& ptr, Cells& len) { return bare(ptr, len, 54); }

std::int64_t LibHeadModule::settings_buzzer_muted_set(Cells& ptr, Cells& len, std::int64_t is_buzzer_muted) {
  Frame f(ptr, len, 3, 55);
  f.byte(2, is_buzzer_muted);
  return f.close();
}

std::int64_t LibHeadModule::settings_trigger_duration_set(Cells& ptr, Cells& len, std::int64_t trigger_duration_ms) {
  Frame f(ptr, len, 4, 56);
  // Sent in milliseconds without scaling. The field holds 0 to 65535, and 65536 would go out as 0.
  f.s16(2, trigger_duration_ms);
  return f.close();
}

std::int64_t LibHeadModule::settings_auto_power_off_set(Cells& ptr, Cells& len, std::int64_t auto_power_off_sec) {
  Frame f(ptr, len, 6, 134);
  // Whole seconds, unscaled, in a 32-bit field. That makes N 6 here, against 4 for the trigger
  // duration.
  f.s32(2, auto_power_off_sec);
  return f.close();
}

std::int64_t LibHeadModule::settings_live_mode_set(Cells& ptr, Cells& len, std::int64_t live_mode_enabled) {
  Frame f(ptr, len, 4, 216);
  f.byte(2, 1);  // sub-code
  f.byte(3, live_mode_enabled);
  return f.close();
}

// ---------------------------------------------------------------------------
// Focus and lens

std::int64_t LibHeadModule::lens_learn_status_get(Cells& ptr, Cells& len) { return bare(ptr, len, 51); }

std::int64_t LibHeadModule::simple_focus_calibration_do(Cells& ptr, Cells& len,
                                                        LibHeadModuleMk2SimpleLensCalibrationCmd arg) {
  Frame f(ptr, len, 3, 113);
  // Position and value are the same for these members today. Reordering the enumeration would
  // change the byte sent, even with the values left alone.
  f.byte(2, arg.index());
  return f.close();
}

std::int64_t LibHeadModule::simple_focus_calibration_abort(Cells& ptr, Cells& len) { return bare(ptr, len, 137); }

std::int64_t LibHeadModule::focus_function_calibration(Cells& ptr, Cells& len, std::int64_t is_worked_as_zoom) {
  Frame f(ptr, len, 4, 212);
  // Written out although it is zero, so this cell does not depend on how the caller filled the
  // buffer.
  f.byte(2, 0);  // sub-code
  f.byte(3, is_worked_as_zoom);
  return f.close();
}

std::int64_t LibHeadModule::focus_module_start_brushless_calibration(Cells& ptr, Cells& len) {
  return bare(ptr, len, 204);
}

// ---------------------------------------------------------------------------
// Targets and point calibration

std::int64_t LibHeadModule::target_learn(Cells& ptr, Cells& len, std::int64_t index,
                                         LibHeadModuleMk2TargetLearnArgument arg, std::int64_t unique_id,
                                         double direct_distance_cm) {
  Frame f(ptr, len, 12, 17);
  f.byte(2, index);
  // The value must be sent, not the position. LEARN_WITHOUT_FOCUS_START_LEARNING is at position 7
  // but has the value 10, and 7 is the value of ABORT.
  f.byte(3, arg.value());
  f.s32(4, unique_id);
  // This distance has its own scale of 10, not the 1000 of the numeric moves: 123.45 cm is sent as
  // 1234.
  f.s32(8, to_int(direct_distance_cm * 10.0));  // tenths of a centimetre
  return f.close();
}

std::int64_t LibHeadModule::target_transition(Cells& ptr, Cells& len, const LibHeadModuleMk2TargetTransitionCmd& arg) {
  Frame f(ptr, len, 9, 18);
  f.byte(2, arg.aim_index);
  f.s32(3, move_speed_units(arg.relative_speed));
  // One ratio covers both ends of the move, so this frame has a single 16-bit ratio and N is 9.
  f.s16(7, speed_units(arg.accel_in_out_ratio));
  return f.close();
}

std::int64_t LibHeadModule::target_transition_abort(Cells& ptr, Cells& len) { return bare(ptr, len, 20); }

std::int64_t LibHeadModule::target_shift(Cells& ptr, Cells& len, double pan_speed_relative,
                                         double tilt_speed_relative) {
  // The same layout as manual_pan_tilt; the code, 21 instead of 10, is what tells the two apart.
  Frame f(ptr, len, 6, 21);
  f.s16(2, speed_units(pan_speed_relative));
  f.s16(4, speed_units(tilt_speed_relative));
  return f.close();
}

std::int64_t LibHeadModule::target_disengage(Cells& ptr, Cells& len) { return bare(ptr, len, 23); }

std::int64_t LibHeadModule::target_delete(Cells& ptr, Cells& len, std::int64_t ind) {
  Frame f(ptr, len, 3, 41);
  f.byte(2, ind);
  return f.close();
}

std::int64_t LibHeadModule::zidur_o_calibration(Cells& ptr, Cells& len, LibHeadModuleMk2ZidurOCalibration arg) {
  Frame f(ptr, len, 3, 151);
  f.byte(2, arg.value());
  return f.close();
}

// Code 148: sub-command 0 is a calibration step, 1 the step back.
std::int64_t LibHeadModule::global_point_calibrate(Cells& ptr, Cells& len, LibHeadModuleMk2GlobalPointLearning cmd) {
  Frame f(ptr, len, 4, 148);
  f.byte(2, 0);
  f.byte(3, cmd.value());
  return f.close();
}

std::int64_t LibHeadModule::global_point_calibrate_state_back(Cells& ptr, Cells& len) {
  // The step back has no argument, so N is 3, not the 4 of a calibration step. Both share code
  // 148, and cell 2 separates them.
  Frame f(ptr, len, 3, 148);
  f.byte(2, 1);
  return f.close();
}

// ---------------------------------------------------------------------------
// Dolly, remote dolly and path commands

std::int64_t LibHeadModule::dolly_free_move(Cells& ptr, Cells& len, double angular_speed, double linear_speed) {
  Frame f(ptr, len, 6, 79);
  // The parameters come angular first, but the frame wants linear first. Both are doubles, so the
  // compiler would not notice a swap.
  f.s16(2, speed_units(linear_speed));
  f.s16(4, speed_units(angular_speed));
  return f.close();
}

// Code 214 addresses the remote dolly: sub-command 1 moves it freely, 0 slides
// it along its path.
std::int64_t LibHeadModule::remote_dolly_free_move(Cells& ptr, Cells& len, double angular_speed, double linear_speed) {
  // The sub-command in cell 2 moves both speeds one cell further than in dolly_free_move, which
  // makes N 7 instead of 6.
  Frame f(ptr, len, 7, 214);
  f.byte(2, 1);
  f.s16(3, speed_units(linear_speed));
  f.s16(5, speed_units(angular_speed));
  return f.close();
}

std::int64_t LibHeadModule::remote_dolly_manual_slide(Cells& ptr, Cells& len, double slide_speed_relative) {
  // A single speed follows the sub-command, so N is 5 although the code is the same as for the
  // free move.
  Frame f(ptr, len, 5, 214);
  f.byte(2, 0);
  f.s16(3, speed_units(slide_speed_relative));
  return f.close();
}

// N is 4: cell 3 stays as the caller's zero-filled buffer has it.
std::int64_t LibHeadModule::remote_slide_module_calibrate(Cells& ptr, Cells& len,
                                                          LibHeadModuleMk2SlideModulePlacementType arg) {
  Frame f(ptr, len, 4, 40);
  f.byte(2, arg.index());
  return f.close();
}

std::int64_t LibHeadModule::dolly_path_create_start_procedure(Cells& ptr, Cells& len,
                                                              LibHeadModuleMk2DollyPathCreateType type_) {
  // The path type travels as the argument of sub-command 0: CURVE gives the cells 4, 78, 0, 2, the
  // checksum 00 54 and the length 6.
  return dolly_path_step(ptr, len, 0, type_.index());
}

std::int64_t LibHeadModule::dolly_path_create_initial_rotation_ok(Cells& ptr, Cells& len) {
  return dolly_path_step(ptr, len, 1, 0);
}

std::int64_t LibHeadModule::dolly_path_create_curve_finalise(Cells& ptr, Cells& len) {
  return dolly_path_step(ptr, len, 2, 0);
}

std::int64_t LibHeadModule::dolly_path_create_abort(Cells& ptr, Cells& len) { return dolly_path_step(ptr, len, 4, 0); }

std::int64_t LibHeadModule::dolly_path_recover(Cells& ptr, Cells& len) { return dolly_path_step(ptr, len, 5, 0); }

std::int64_t LibHeadModule::dolly_path_create_head_doly_orientation_ok(Cells& ptr, Cells& len) {
  return dolly_path_step(ptr, len, 7, 0);
}

std::int64_t LibHeadModule::chain_mode_go_location(Cells& ptr, Cells& len, std::int64_t index) {
  Frame f(ptr, len, 3, 215);
  // The index is not checked against a number of locations; its low 8 bits are sent, so 0 to 255
  // arrive unchanged.
  f.byte(2, index);
  return f.close();
}

}  // namespace daderuvid
