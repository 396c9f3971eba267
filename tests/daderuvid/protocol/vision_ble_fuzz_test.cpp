// Replays the Vision Module set-up link fuzz target on a fixed-seed stream of
// random buffers.

#include <vector>

#include <gtest/gtest.h>

#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Status-like buffers: byte 0 mostly 0, a name length near what follows, and name
// bytes drawn from ASCII, UTF-8 lead and continuation bytes.
std::vector<std::uint8_t> random_status(Rng& rng) {
  std::uniform_int_distribution<std::size_t> size(0, 48);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 5);
  std::vector<std::uint8_t> out(size(rng));
  for (auto& b : out) {
    switch (pick(rng)) {
      case 0:
        b = static_cast<std::uint8_t>(0x61 + byte(rng) % 26);
        break;
      case 1:
      case 2:
        b = static_cast<std::uint8_t>(0x80 + byte(rng) % 0x40);
        break;
      case 3:
        b = static_cast<std::uint8_t>(0xC0 + byte(rng) % 0x40);
        break;
      default:
        b = static_cast<std::uint8_t>(byte(rng));
    }
  }
  if (!out.empty() && pick(rng) < 5) out[0] = 0;
  if (out.size() > 22) out[22] = static_cast<std::uint8_t>(byte(rng) % 28);
  return out;
}

TEST(VisionBleFuzzReplay, RandomBuffersNeverFail) {
  fuzz_replay::replay({pivotta_fuzz::vision_ble_fuzz_one}, 0x5E7F00DULL, 30000, random_status);
}

}  // namespace
