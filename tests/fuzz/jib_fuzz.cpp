// Fuzz target: every reply parser of the jib codec fed arbitrary bytes, with the
// invariants that hold for any frame, the direction rule's estimate included.

#include <span>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/jib.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using daderuvid::Cells;
using daderuvid::RangeError;
using daderuvid::StateError;

// Puts one frame through the parsers of a single codec that carries state: a successful
// status_parse stores the angle estimate, and numeric_control_parse later takes the sign of its
// readout from it. The status check therefore has to run before the readout check and on the same
// instance. The other parsers are each held to a length bound.
void check_status(daderuvid::LibJib& codec, const Cells& frame) {
  const double before = codec.setup_angle_deg_estimation();
  daderuvid::LibJibStatus status;
  try {
    codec.status_parse(frame, status);
    require(frame.size() >= 25);
    require(codec.setup_angle_deg_estimation() == status.setup_angle_deg_estimation);
    // The bounds are -32768 / 10 and 32767 / 10, a signed 16-bit number of tenths.
    require(status.setup_angle_deg_estimation >= -3276.8 && status.setup_angle_deg_estimation <= 3276.7);
    for (std::int64_t flag : status.locations_valid) require(is_flag(flag));
    require(is_flag(status.hard_limit_is_valid) && status.a0_ind >= 0 && status.a0_ind <= 127);
    require(status.move_percentage >= 0.0 && status.move_percentage <= 2.55);
  } catch (const RangeError&) {
    require(frame.size() < 25);
    // A refused frame must leave the old estimate in place, or later readouts would take their
    // sign from a reply that was not accepted.
    require(codec.setup_angle_deg_estimation() == before);
  } catch (const StateError&) {
    require(codec.setup_angle_deg_estimation() == before);  // an unknown state
  }
}

}  // namespace

int jib_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Cells frame(bytes.begin(), bytes.end());
  daderuvid::LibJib codec;
  check_status(codec, frame);

  daderuvid::LibJibVersionData version;
  expect_range_rule(frame, 16, [&] { codec.version_info_parse(frame, version); });
  require(version.unique_id_low >= 0 && version.unique_id_low <= 0xFFFFFFFFLL);
  daderuvid::LibJibTimelapseStatus timelapse;
  expect_range_rule(frame, 27, [&] { codec.timelapse_status_parse(frame, timelapse); });
  std::vector<double> fps{0.0};
  expect_range_rule(frame, 5, [&] { codec.timelapse_fps_parse(frame, fps); });
  daderuvid::LibJibStopmotionStatus stopmotion;
  expect_range_rule(frame, 10, [&] { codec.stopmotion_status_parse(frame, stopmotion); });
  daderuvid::LibJibSettings settings;
  expect_range_rule(frame, 10, [&] { codec.settings_parse(frame, settings, false); });
  // The flag raises the bound: 12 bytes are enough for the call above but too few here.
  expect_range_rule(frame, 15, [&] { codec.settings_parse(frame, settings, true); });
  std::vector<std::int64_t> unique_id(3, 0);
  expect_range_rule(frame, 13, [&] { codec.unique_id_parse(frame, unique_id); });
  daderuvid::LibJibRemoteVersion remote;
  expect_range_rule(frame, 19, [&] { codec.remote_version_parse(frame, remote); });

  // The readout follows the estimate of this instance: negated when it is >= 0.
  std::vector<std::int64_t> ind{0};
  std::vector<double> slide{0.0}, pan{0.0}, tilt{0.0};
  expect_range_rule(frame, 14, [&] { codec.numeric_control_parse(frame, ind, slide, pan, tilt); });
  if (frame.size() >= 14) {
    // A frame of 14 to 24 bytes is too short for a status, so the sign then follows the estimate a
    // new codec starts with.
    const bool negated = codec.setup_angle_deg_estimation() >= 0.0;
    require(pan[0] >= 0.0);
    // Zero passes on both sides, as -0.0 equals 0.0. An estimate of 0.0 wants slide and tilt at or
    // below zero, one of -0.1 at or above.
    require(negated ? slide[0] <= 0.0 && tilt[0] <= 0.0 : slide[0] >= 0.0 && tilt[0] >= 0.0);
  }
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::jib_fuzz_one)
