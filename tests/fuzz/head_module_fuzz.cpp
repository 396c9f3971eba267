// Fuzz target: every reply parser of the head codec on arbitrary bytes, and the
// builders that take reals and bytes on arguments drawn from them.

#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/protocol/generated/head_module_util.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using namespace daderuvid;

// A reply parser and the shortest buffer it completes on. A parser may fail only
// with RangeError, and only on a shorter buffer.
struct Parser {
  // Counted in cells; check_parsers requires success from this size on and failure below it.
  std::size_t min_size;
  // One common signature for all table rows, among them the readout's lambda, which captures the
  // head object.
  std::function<void(std::span<const std::int64_t>)> parse;
};

// Parses one status and checks the record, then the direction state it leaves in the head. Set
// cells_are_bytes only when each cell lies in 0..255, as one bound depends on it.
void check_status(LibHeadModule& head, std::span<const std::int64_t> cells, bool cells_are_bytes) {
  // Copies taken before the parse, because a successful status overwrites the head's own values.
  const auto type_before = head.remote_device_type();
  const double estimation_before = head.vevada_setup_angle_deg_estimation();
  LibHeadModuleMk2Status s;
  try {
    require(head.status_parse(cells, s) == 0);
  } catch (const RangeError&) {
    // The reply has a form of 118 cells and a longer one that needs at least 120, so exactly 119
    // must fail as well.
    require(cells.size() < 118 || cells.size() == 119);
    // A status that fails leaves the unit's direction state as it was.
    require(head.remote_device_type() == type_before);
    require(head.vevada_setup_angle_deg_estimation() == estimation_before);
    // The record may be half filled after a failure, so none of its fields are checked.
    return;
  }
  require(cells.size() == 118 || cells.size() >= 120);
  for (std::size_t i = 0; i < 16; ++i) {
    // Both lists must agree entry by entry: a keypose slot counts as a target slot too.
    require(is_flag(s.target_valid[i]) && s.target_valid[i] == s.keypose_valid[i]);
    require(is_flag(s.remote_pos_valid[i]));
  }
  for (std::int64_t v : s.multi_point_position_assign_ind) require(v >= -128 && v <= 127);
  for (std::int64_t level : {s.battery_level, s.battery_level_remote, s.battery_level_remote_tilt_zuda_rez}) {
    // Holds for any input, so a cell of 255 must not come through as a level of 255.
    require(level >= 0 && level <= 100);
  }
  require(s.remote_device_state >= 0 && s.remote_device_state <= 31);
  require(s.vev_ada_a0_ind >= 0 && s.vev_ada_a0_ind <= 127);
  require(is_flag(s.have_remote_module) && is_flag(s.stopmotion_busy) && s.stopmotion_busy == s.mode360_busy);
  require(s.remote_move_ratio >= 0.0 && s.remote_move_ratio <= 1.28);
  require(s.keypose_move_ratio == s.target_transition_ratio);
  // 255 hundredths give 2.55. The signed cells run from -384 to 381, so this bound applies to real
  // bytes only.
  if (cells_are_bytes) require(s.keypose_move_ratio >= 0.0 && s.keypose_move_ratio <= 2.55);
  require(s.battery_level_remote_turntable_zuda_rez >= 0.0 && s.battery_level_remote_turntable_zuda_rez <= 100.0);
  // The unit's direction state follows the record.
  require(head.vevada_setup_angle_deg_estimation() == s.vevada_setup_angle_deg_estimation);
  // With a remote module the head takes over the type in the record. Without one the record says
  // NONE, but the head keeps the type from an earlier status.
  if (s.have_remote_module != 0) {
    require(head.remote_device_type() == s.remote_device_type);
  } else {
    require(s.remote_device_type == LibHeadModuleMk2RemoteDeviceType::NONE);
    require(head.remote_device_type() == type_before);
  }
  // The short form has no roll data, so the roll fields must read as not connected and 0.
  if (cells.size() == 118) require(s.is_roll_connected == 0 && s.battery_level_remote_roll_zuda_rez == 0.0);
  // The last status decides the flip: a readout's slide keeps or loses its sign.
  const Cells readout_reply = [] {
    // 30 cells is the shortest readout the parser completes on.
    Cells r(30, 0);
    r[17] = 1;  // slide 0.001 cm
    return r;
  }();
  Cells index{0};
  LibHeadModuleMk2DigitalReadout readout;
  head.numeric_control_parse(readout_reply, index, readout);
  // Uses the head's type, not the record's, because a type kept from an earlier status still
  // decides the flip. An estimation of exactly 0 flips; a negative one does not.
  const bool flipped = s.vevada_setup_angle_deg_estimation >= 0.0 &&
                       (head.remote_device_type() == LibHeadModuleMk2RemoteDeviceType::VEV_ADA ||
                        head.remote_device_type() == LibHeadModuleMk2RemoteDeviceType::VEV_ADA_MK2);
  require(readout.slider_cm == (flipped ? -0.001 : 0.001));
}

// Runs the same cells through the whole table, so a short buffer exercises the failing side of
// many parsers at once. The checks inside a row run only after its parse has succeeded.
void check_parsers(LibHeadModule& head, std::span<const std::int64_t> cells) {
  using H = LibHeadModule;
  const Parser parsers[] = {
      {16, [](auto p) { LibHeadModuleMk2HeadVersionData v; H::head_version_parse(p, v);
                        require(v.hardware_version_major <= 15 && v.firmware_version_major <= 255); }},
      {87, [](auto p) { LibHeadModuleMk2RemoteVersion v; H::remote_version_parse(p, v); }},
      {5, [](auto p) { LibHeadModuleMk2RemoteFirmwareVersions v; H::slave_firmware_version_parse(p, v); }},
      {2, [](auto p) { H::remote_device_type_parse(p); }},
      {6, [](auto p) { LibHeadModuleMk2KeyposeUniqueID v; H::keypose_unique_id_parse(p, v); }},
      {5, [](auto p) { std::vector<double> d{0.0}; H::keypose_move_duration_parse(p, d); }},
      {6, [](auto p) { LibHeadModuleMk2TargetUniqueID v; H::target_unique_id_parse(p, v); }},
      {5, [](auto p) { std::vector<double> d{0.0}; H::target_transition_duration_parse(p, d); }},
      {5, [](auto p) { std::vector<double> d{0.0}; H::remote_position_move_duration_parse(p, d); }},
      {10, [](auto p) { LibHeadModuleMk2RecordStatus v; H::record_status_parse(p, v);
                        // Named like a flag, but the parser may return any value from 0 to 255.
                        require(v.is_suitable_for_motion_warper >= 0 && v.is_suitable_for_motion_warper <= 255); }},
      {6, [](auto p) { LibHeadModuleMk2RemotePosUniqueID v; H::remote_unique_id_parse(p, v); }},
      {10, [](auto p) { LibHeadModuleMk2StopmotionStatus v; H::stopmotion_status_parse(p, v); }},
      {27, [](auto p) { LibHeadModuleMk2TimelapseStatus v; H::timelapse_status_parse(p, v); }},
      {5, [](auto p) { std::vector<double> d{0.0}; H::timelapse_fps_parse(p, d); }},
      {15, [](auto p) { LibHeadModuleMk2LensLearningStatus v; H::lens_learn_status_parse(p, v); }},
      {27, [](auto p) { LibHeadModuleMk2Settings v; H::settings_parse(p, v, false, false);
                        // The two flags of settings_parse change the accepted offsets as well as
                        // the length: 0..9 for both here, 0..15 and 0..13 in the next row.
                        require(v.laser_x_offset_ind >= 0 && v.laser_x_offset_ind <= 9);
                        require(v.laser_z_offset_ind >= 0 && v.laser_z_offset_ind <= 9); }},
      {33, [](auto p) { LibHeadModuleMk2Settings v; H::settings_parse(p, v, true, true);
                        require(v.laser_x_offset_ind >= 0 && v.laser_x_offset_ind <= 15);
                        require(v.laser_z_offset_ind >= 0 && v.laser_z_offset_ind <= 13); }},
      {15, [](auto p) { LibHeadModuleMk2Mode360Status v; H::mode360_parse_status(p, v); }},
      {30, [&head](auto p) { Cells i{0}; LibHeadModuleMk2DigitalReadout v; head.numeric_control_parse(p, i, v); }},
      {33, [](auto p) { LibHeadModuleMk2SequenceState v; H::sequencer_status_parse(p, v); }},
      {18, [](auto p) { LibHeadModuleMk2VisionModuleSettingsData v; H::vision_settings_data_parse(p, v); }},
      {5, [](auto p) { LibHeadModuleMk2PhoneModeSettingsData v; H::phone_mode_settings_data_parse(p, v); }},
  };
  for (const Parser& parser : parsers) {
    bool ok = true;
    try {
      parser.parse(cells);
    } catch (const RangeError&) {
      ok = false;
    }
    // Tests both directions: a parser that succeeds on too few cells is as wrong as one that fails
    // on enough. Any other exception leaves the loop and ends the run.
    require(ok == (cells.size() >= parser.min_size));
  }

  // The shot list into the decoder's 175 entries.
  Cells shots(175, 7);
  try {
    require(H::stopmotion_shot_list_parse(cells, shots) == 0);
    // 7 is neither 0 nor 1, so it marks entries the list did not reach.
    for (std::int64_t v : shots) require(v == 7 || is_flag(v));
  } catch (const RangeError&) {
    // Cells 1 and 2 hold the last index, so fewer than 3 cells must fail. An index of 175 or more
    // does not fit the output. Otherwise 4 + index / 8 cells are needed: index 20 takes 4 + 2 = 6.
    // A negative index is kept out of the length rule, where the cast would make it huge.
    require(cells.size() < 3 || LibHeadModuleUtil::make16b(cells, 1) >= 175 ||
            (LibHeadModuleUtil::make16b(cells, 1) >= 0 &&
             cells.size() < static_cast<std::size_t>(4 + LibHeadModuleUtil::make16b(cells, 1) / 8)));
  }
}

// The next 8 bytes as a double (any bit pattern, NaN and infinities included).
double real_from(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  // Missing bytes stay zero and pos moves past those used. With 10 input bytes the second call
  // gets 2 of them and six zeros.
  std::uint8_t raw[8] = {};
  for (std::size_t k = 0; k < 8 && pos < bytes.size(); ++k) raw[k] = bytes[pos++];
  double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

void check_builders(const LibHeadModule& head, std::span<const std::uint8_t> bytes) {
  using H = LibHeadModule;
  std::size_t pos = 0;
  const double a = real_from(bytes, pos);
  const double b = real_from(bytes, pos);
  // Takes the first byte as signed and scales it, so 0xFF gives -1000003. That drives the integer
  // arguments far outside a byte, in both directions.
  const std::int64_t n = bytes.empty() ? 0 : static_cast<std::int8_t>(bytes[0]) * 1000003LL;
  // Wraps static and member builders in one signature. The member ones run on the head as the
  // earlier status checks left it.
  const std::function<std::int64_t(Cells&, Cells&)> builders[] = {
      [&](Cells& p, Cells& l) { return H::manual_pan_tilt(p, l, a, b); },
      [&](Cells& p, Cells& l) { return head.manual_slide(p, l, a); },
      [&](Cells& p, Cells& l) { return head.manual_jib_pan_tilt(p, l, a, b); },
      [&](Cells& p, Cells& l) { return head.numeric_control_slider_move(p, l, a); },
      [&](Cells& p, Cells& l) { return head.numeric_control_jib_daruvuz_tilt_move(p, l, b); },
      [&](Cells& p, Cells& l) { return H::numeric_control_pan_move(p, l, a); },
      [&](Cells& p, Cells& l) { return H::keypose_move(p, l, {n, n, n, a, b, a, b}); },
      [&](Cells& p, Cells& l) { return H::remote_position_move(p, l, {n, n, n, a, b, b, a}); },
      [&](Cells& p, Cells& l) { return H::target_transition(p, l, {n, a, b}); },
      [&](Cells& p, Cells& l) {
        return H::target_learn(p, l, n, LibHeadModuleMk2TargetLearnArgument::LASER_ON, n, a);
      },
      [&](Cells& p, Cells& l) { return H::dolly_free_move(p, l, a, b); },
      [&](Cells& p, Cells& l) { return H::remote_dolly_free_move(p, l, a, b); },
      [&](Cells& p, Cells& l) { return H::remote_dolly_manual_slide(p, l, b); },
      [&](Cells& p, Cells& l) { return H::target_shift(p, l, a, b); },
      [&](Cells& p, Cells& l) { return H::vevada_calibrate_without_setup_angle(p, l, n, n); },
      [&](Cells& p, Cells& l) { return H::keypose_store(p, l, n, n); },
      [&](Cells& p, Cells& l) { return H::settings_auto_power_off_set(p, l, n); },
  };
  for (const auto& build : builders) {
    Cells ptr(64, 0);
    // -1 shows whether a builder that throws had already written a length.
    Cells len{-1};
    try {
      require(build(ptr, len) == 0);
    } catch (const ArgumentError& e) {
      // to_int of a non-finite real: an argument, or a scaled one beyond the
      // range of a double.
      require(std::strncmp(e.what(), "toInt() called on a non-finite number: ", 39) == 0);
      // The arguments are scaled inside the builders, so a finite one can still overflow; 1e300 is
      // the size from which that is accepted as the reason.
      require(!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 1e300 || std::fabs(b) > 1e300);
      require(len[0] == -1);
      // No frame was produced, so the checks below do not apply.
      continue;
    }
    // The first cell counts the frame without two of its cells: a value of 6 means 8 in all. At
    // most 62 keeps the frame within the 64 cells of the buffer.
    require(ptr[0] >= 2 && ptr[0] <= 62 && len[0] == ptr[0] + 2);
    Cells frame(ptr.begin(), ptr.begin() + len[0]);
    // Builders may leave cells outside 0..255; the mask reduces each to its byte, so -1 becomes
    // 255, before the checksum is tested.
    for (auto& c : frame) c &= 0xFF;
    require(DaderuvidDore::checksum_control(frame, len[0]) == 0);
  }
}

}  // namespace

// One head lives through the whole run, and the order matters: the two statuses set the direction
// state that the readout parser and the member builders then work with.
int head_module_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  LibHeadModule head;
  // The bytes as a reply frame, then as signed cells (a cell outside 0..255 must
  // not break a parser either).
  const Cells cells(bytes.begin(), bytes.end());
  Cells signed_cells;
  // Spreads the cells over -384..381: 0x80 becomes -384, 0x7F becomes 381 and 0xFF becomes -3.
  for (std::uint8_t b : bytes) signed_cells.push_back(static_cast<std::int8_t>(b) * 3);
  check_status(head, cells, true);
  check_status(head, signed_cells, false);
  check_parsers(head, cells);
  check_parsers(head, signed_cells);
  check_builders(head, bytes);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::head_module_fuzz_one)
