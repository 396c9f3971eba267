// Fuzz target: every reply parser of the dolly codec fed arbitrary bytes, with
// the invariants that hold for any frame.

#include <span>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/dolly.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using daderuvid::Cells;
using daderuvid::RangeError;
using daderuvid::StateError;

// Accepts three outcomes: a full record that agrees with the frame, a RangeError with a cause
// visible in the frame, or a StateError.
void check_status(const daderuvid::LibDolly& codec, const Cells& frame) {
  daderuvid::LibDollyStatus status;
  try {
    codec.status_parse(frame, status);
    // Must precede the comparisons below, which index the frame up to cell 14. A failed require
    // aborts and does not throw, so the catch blocks cannot hide it.
    require(frame.size() >= 17);
    // Three fields select their member by position.
    require(status.state.index() == frame[2]);
    require(status.ddv_setup.index() == frame[7]);
    require(status.path_type.index() == frame[12]);
    // These two are looked up by value, not position, which is why an unknown number ends in
    // StateError and not in RangeError.
    require(status.path_create_state.value() == frame[8]);
    require(status.current_calibration_mode.value() == frame[14]);
    for (std::int64_t flag : status.keypose_valid) require(is_flag(flag));
    require(status.move_duration_sec >= 0.0 && status.move_duration_sec <= 65535.0);
  } catch (const RangeError&) {
    // a short frame, or a state, layout or path type past the last position
    require(frame.size() < 17 || frame[2] >= 5 || frame[7] >= 28 || frame[12] >= 7);
  } catch (const StateError&) {
    // a path creation state or calibration mode that no member has
  }
}

}  // namespace

int dolly_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Cells come from unsigned bytes, so each lies in 0..255.
  const Cells frame(bytes.begin(), bytes.end());
  const daderuvid::LibDolly codec;
  check_status(codec, frame);

  daderuvid::LibDollyDollyVersionData version;
  expect_range_rule(frame, 16, [&] { codec.version_info_parse(frame, version); });
  // Zeros keep the check below true when a short frame makes the parser fail.
  std::vector<std::int64_t> unique_id(3, 0);
  expect_range_rule(frame, 13, [&] { codec.keypose_unique_id_parse(frame, unique_id); });
  for (std::int64_t id : unique_id) require(id >= 0 && id <= 0xFFFFFFFFLL);
  daderuvid::LibDollyTimelapseStatus timelapse;
  expect_range_rule(frame, 27, [&] { codec.timelapse_status_parse(frame, timelapse); });
  daderuvid::LibDollyStopmotionStatus stopmotion;
  expect_range_rule(frame, 10, [&] { codec.stopmotion_status_parse(frame, stopmotion); });
  daderuvid::LibDollyMode360Status mode360;
  expect_range_rule(frame, 10, [&] { codec.mode360_parse_status(frame, mode360); });
  daderuvid::LibDollySettings settings;
  expect_range_rule(frame, 10, [&] { codec.settings_parse(frame, settings, false); });
  // Live mode takes one more cell: a frame of 10 passes the call above and must fail here.
  expect_range_rule(frame, 11, [&] { codec.settings_parse(frame, settings, true); });
  std::vector<std::int64_t> ind{0};
  std::vector<double> cm{0.0};
  expect_range_rule(frame, 6, [&] { codec.numeric_control_parse(frame, ind, cm); });
  // The bound is the largest unsigned 32-bit count, 4294967295, in thousandths.
  if (frame.size() >= 6) require(cm[0] >= 0.0 && cm[0] <= 4294967.295);

  // 1400 shots are 175 bytes of flags. The -1 marks entries the parser left alone.
  std::vector<std::int64_t> shots(1400, -1);
  try {
    codec.stopmotion_shot_list_parse(frame, shots);
    for (std::int64_t s : shots) require(s == -1 || is_flag(s));
  } catch (const RangeError&) {
    // Works one way only: 178 cells must always suffice, while a shorter frame may still parse if
    // its list is short.
    require(frame.size() < 178);
  }
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::dolly_fuzz_one)
