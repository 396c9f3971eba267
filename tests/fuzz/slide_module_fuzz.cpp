// Fuzz target: every reply parser of the slide module codec fed arbitrary bytes,
// with the invariants that hold for any frame.

#include <span>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/slide_module.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using daderuvid::Cells;
using daderuvid::RangeError;
using daderuvid::StateError;

// Holds each parser to its own shortest frame length, and the status, version and shot list also
// to value ranges. The codec is const and each parser fills objects made by the caller, so the
// checks pass nothing on to one another. A status may be refused for its length or for an unknown
// value; the second is accepted at any length.
void check_status(const daderuvid::LibSlideModule& codec, const Cells& frame) {
  daderuvid::LibSlideModuleStatus status;
  try {
    codec.status_parse(frame, status);
    require(frame.size() >= 25);
    for (std::int64_t flag : status.locations_valid) require(is_flag(flag));
    for (std::int64_t flag : {status.is_calibrated, status.is_loop_enabled, status.is_locating,
                              status.is_timelapse_running, status.high_power_slide_enabled, status.stopmotion_busy,
                              status.is_stopmotion_running, status.incline_warning, status.vertical_module_warning}) {
      require(is_flag(flag));
    }
    // A signed byte in hundredths: -128 / 100 to 127 / 100.
    require(status.move_percentage >= -1.28 && status.move_percentage <= 1.27);
    // The limits are -32768 / 8000 and 32767 / 8000, so one step of the signed 16-bit value is
    // 0.000125.
    require(status.position_relative >= -4.096 && status.position_relative <= 4.095875);
    require(status.state.value() == frame[1]);
  } catch (const RangeError&) {
    require(frame.size() < 25);
  } catch (const StateError&) {
    // a state, placement, vertical module, park or incline value that no member has
  }
}

}  // namespace

int slide_module_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Cells frame(bytes.begin(), bytes.end());
  const daderuvid::LibSlideModule codec;
  check_status(codec, frame);

  daderuvid::LibSlideModuleSliderVersionData version;
  expect_range_rule(frame, 16, [&] { codec.version_info_parse(frame, version); });
  // This also runs when the frame was too short, so the values version starts with must meet it
  // too.
  require(version.hardware_version_major <= 15 && version.firmware_version_major <= 255);
  daderuvid::LibSlideModuleTimelapseStatus timelapse;
  expect_range_rule(frame, 27, [&] { codec.timelapse_status_parse(frame, timelapse); });
  std::vector<double> fps{0.0};
  expect_range_rule(frame, 5, [&] { codec.timelapse_fps_parse(frame, fps); });
  daderuvid::LibSlideModuleStopmotionStatus stopmotion;
  expect_range_rule(frame, 10, [&] { codec.stopmotion_status_parse(frame, stopmotion); });
  daderuvid::LibSlideModuleSettings settings;
  expect_range_rule(frame, 10, [&] { codec.settings_parse(frame, settings, false); });
  expect_range_rule(frame, 11, [&] { codec.settings_parse(frame, settings, true); });
  std::vector<std::int64_t> unique_id(3, 0);
  expect_range_rule(frame, 13, [&] { codec.unique_id_parse(frame, unique_id); });
  std::vector<std::int64_t> ind{0};
  std::vector<double> cm{0.0};
  expect_range_rule(frame, 6, [&] { codec.numeric_control_parse(frame, ind, cm); });

  // The shot list reads as many bitmap bytes as its (signed) count asks for.
  std::vector<std::int64_t> shots(1400, -1);
  try {
    codec.stopmotion_shot_list_parse(frame, shots);
    // The list was filled with -1, which is no flag, so an entry the parser did not reach stays
    // distinct from a shot that reads 0.
    for (std::int64_t s : shots) require(s == -1 || is_flag(s));
  } catch (const RangeError&) {
    // 1400 shots at one bit each take 175 bytes, and 3 more make 178. A shorter frame may still
    // parse when its count asks for few bytes, so success sets no minimum, but from 178 bytes on a
    // range error is wrong.
    require(frame.size() < 178);
  }
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::slide_module_fuzz_one)
