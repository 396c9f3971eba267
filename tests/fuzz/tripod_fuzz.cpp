// Fuzz target: the tripod's reply parsers fed arbitrary bytes, and its builders
// fed arguments taken from them.

#include <cstring>
#include <span>

#include "daderuvid/failures.h"
#include "daderuvid/protocol/generated/dore.h"
#include "daderuvid/protocol/generated/tripod.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {
namespace {

using namespace daderuvid;

// One const codec serves all the checks. Replies are parsed and compared with the raw bytes they
// came from, while the builders write a frame into a buffer and its length into len[0], which
// checksum_control then has to confirm with 0.
const LibTripod CODEC;

void check_status(const Cells& r) {
  LibTripodStatus s;
  try {
    CODEC.status_parse(r, s);
    require(r.size() >= 5 && s.state.value() == r[1]);
    require(s.battery_level >= 0 && s.battery_level <= 655 && s.tripod_height_perc == r[4]);
  } catch (const StateError&) {
    // The state byte can be refused before the length is: the two bytes 0, 4 may end here although
    // a full status needs five.
    require(r.size() >= 2 && r[1] > 3);
    // A refused state must leave the status untouched, with no field half filled.
    require(s == LibTripodStatus{});
  } catch (const RangeError&) {
    require(r.size() < 5);
  }
}

void check_version_and_settings(const Cells& r) {
  LibTripodVersionData v;
  expect_range_rule(r, 16, [&] { CODEC.version_parse(r, v); });
  if (r.size() >= 16) require_version_bytes(v, r);
  LibTripodSettings s;
  try {
    CODEC.settings_parse(r, s);
    // Any nonzero byte means muted, so 2 reads as true just like 1.
    require(r.size() >= 6 && s.is_buzzer_muted == (r[1] != 0));
    require(s.auto_power_off_min >= 0 && s.auto_power_off_min <= 0xFFFF);
    require(s.trigger_duration_ms >= 0 && s.trigger_duration_ms <= 0xFFFF);
  } catch (const RangeError&) {
    require(r.size() < 6);
  }
}

void check_builders(std::span<const std::uint8_t> bytes) {
  // The copy below reads eight bytes, so shorter inputs build nothing.
  if (bytes.size() < 8) return;
  std::int64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  Cells ptr(64, 0);
  Cells len{0};
  CODEC.tripod_move(ptr, len, value);
  require(len[0] == 8 && DaderuvidDore::checksum_control(ptr, len[0]) == 0);
  CODEC.settings_trigger_duration_set(ptr, len, value);
  // The buffer is not cleared in between: the eighth cell still holds the move's last byte, so the
  // check must stop at len[0].
  require(len[0] == 7 && DaderuvidDore::checksum_control(ptr, len[0]) == 0);
  CODEC.settings_auto_power_off_set(ptr, len, value);
  require(len[0] == 7 && DaderuvidDore::checksum_control(ptr, len[0]) == 0);
}

}  // namespace

int tripod_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Cells reply(bytes.begin(), bytes.end());
  check_status(reply);
  check_version_and_settings(reply);
  check_builders(bytes);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::tripod_fuzz_one)
