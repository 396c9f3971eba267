// Fuzz target: the focus motor's reply parsers fed arbitrary bytes, and the
// real-valued builders fed arbitrary doubles.

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/doraz_ovir.h"
#include "daderuvid/protocol/generated/dore.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using namespace daderuvid;

// Const and shared by all checks, so no input can leave state behind for the next one.
const LibDorazOvir CODEC;

void check_status(const Cells& r) {
  const std::size_t n = r.size();
  LibDorazOvirStatus s;
  try {
    CODEC.status_parse(r, s);
    require(n >= 13);
    // State, configuration and lens learning state are picked by position, so each index must
    // equal its raw cell. The size check above has to come first, as cell 12 is read here.
    require(s.state.index() == r[1] && s.configuration.index() == r[11] && s.lens_learning_state.index() == r[12]);
    // The battery level is a plain byte here, not limited to 100.
    require(s.battery_level >= 0.0 && s.battery_level <= 255.0);
    require(s.move_duration_sec >= 0.0);
    for (std::int64_t f : {s.is_simple_focus_calibration_done, s.focus_direction_calibration_done, s.is_work_as_zoom,
                           s.is_lens_calibrated, s.is_brushless_calibrated, s.is_loop_enabled}) {
      require(is_flag(f));
    }
    for (std::int64_t v : s.keypose_valid) require(is_flag(v));
    // The range of a signed four-bit number, so a nibble of 0xF reads as -1.
    require(s.keypose_current_aim_index >= -8 && s.keypose_current_aim_index <= 7);
    require(s.keypose_current_start_index >= -8 && s.keypose_current_start_index <= 7);
  } catch (const RangeError&) {
    // Too short, or a byte decoded by position past the last member.
    require(n < 13 || r[1] >= 9 || r[11] >= 25 || r[12] >= 8);
  }
}

void check_version(const Cells& r) {
  LibDorazOvirVersionData v;
  expect_range_rule(r, 16, [&] { CODEC.version_info_parse(r, v); });
  // On a shorter frame the parser has thrown and the record was not filled, so there is nothing to
  // compare.
  if (r.size() >= 16) require_version_bytes(v, r);
}

void check_settings_and_readout(const Cells& r) {
  LibDorazOvirSettings s;
  try {
    CODEC.settings_parse(r, s);
    require(r.size() >= 5 && s.auto_power_off_sec >= 0 && s.auto_power_off_sec <= 0xFFFFFFFFLL);
  } catch (const RangeError&) {
    require(r.size() < 5);
  }
  std::int64_t ind = 0;
  double cm = 0.0;
  double percent = 0.0;
  try {
    CODEC.numeric_control_parse(r, ind, cm, percent);
    // The size test stands first so that cell 1 is only read when it exists.
    require(r.size() >= 10 && ind == r[1] && cm >= 0.0 && percent >= 0.0);
  } catch (const RangeError&) {
    require(r.size() < 10);
  }
}

void check_lens_and_ids(const Cells& r) {
  // Declared outside the try so that the StateError branch can inspect what the parser left in it.
  LibDorazOvirLensLearningStatus s;
  try {
    CODEC.lens_learn_status_parse(r, s);
    require(r.size() >= 15 && r[14] <= 2);
    // The range of a signed 24-bit number.
    require(s.pos_enc >= -8388608 && s.pos_enc <= 8388607);
    require(s.last_insert_result != LibDorazOvirLensModelDataInsertResult::INVALID);
  } catch (const RangeError&) {
    require(r.size() < 15);
  } catch (const StateError&) {
    require(r.size() >= 15 && r[14] > 2);
    // An insert result above 2 has no member: the parser throws and the record must show INVALID,
    // which a successful parse never does.
    require(s.last_insert_result == LibDorazOvirLensModelDataInsertResult::INVALID);
  }
  // With -1 in all six entries, an id the parser forgot to write would fail the lower bound below.
  std::vector<std::int64_t> ids(6, -1);
  try {
    CODEC.unique_id_parse(r, ids);
    require(r.size() >= 25);
    for (std::int64_t id : ids) require(id >= 0 && id <= 0xFFFFFFFFLL);
  } catch (const RangeError&) {
    require(r.size() < 25);
  }
}

// The real-valued builders on doubles taken from the input: a frame that closes
// always verifies, and only a non-finite product is refused.
void check_builders(std::span<const std::uint8_t> bytes) {
  // Two doubles are needed, 8 bytes each.
  if (bytes.size() < 16) return;
  double x = 0.0;
  double y = 0.0;
  // Copying the bytes allows any bit pattern, NaN and infinities included, at any alignment.
  std::memcpy(&x, bytes.data(), sizeof x);
  std::memcpy(&y, bytes.data() + 8, sizeof y);
  Cells ptr(64, 0);
  Cells len{0};
  try {
    CODEC.manual_slide(ptr, len, x, y);
    // The buffer has 64 cells, but only the first len[0] form the frame, and the checksum runs
    // over those.
    require(len[0] == 8 && DaderuvidDore::checksum_control(ptr, len[0]) == 0);
  } catch (const ArgumentError&) {
    // The scaled product counts, not the argument: 1e306 is finite, yet times 32000 it overflows
    // to infinity.
    require(!std::isfinite(x * 32000.0) || !std::isfinite(y * 32000.0));
  }
  try {
    CODEC.numeric_control_move_percentage(ptr, len, x);
    require(len[0] == 8 && DaderuvidDore::checksum_control(ptr, len[0]) == 0);
  } catch (const ArgumentError&) {
    require(!std::isfinite(x * 1000.0));
  }
}

}  // namespace

int doraz_ovir_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Cells reply(bytes.begin(), bytes.end());
  check_status(reply);
  check_version(reply);
  check_settings_and_readout(reply);
  check_lens_and_ids(reply);
  // The builders get the raw bytes, since their doubles are copied from memory and not from
  // widened cells.
  check_builders(bytes);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::doraz_ovir_fuzz_one)
