// Replays the slide module, jib and dolly fuzz targets on a fixed-seed stream of
// random buffers, so every test run covers what the bounded libFuzzer run in CI
// covers first.

#include <vector>

#include <gtest/gtest.h>

#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Buffers of 0 to 200 bytes, mostly around the lengths where the parsers change
// behaviour (the general statuses' 17 and 25 cells, the secondary replies' 5 to
// 27, the shot list's 178), with bytes drawn uniformly, from the edges, or from
// the small numbers where enumeration tables end.
std::vector<std::uint8_t> random_buffer(Rng& rng) {
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_int_distribution<std::size_t> any_size(0, 200);
  std::uniform_int_distribution<std::size_t> short_size(0, 30);
  std::uniform_int_distribution<std::size_t> near_shot_list(170, 180);
  std::size_t n = 0;
  switch (kind(rng)) {
    case 0:
      n = any_size(rng);
      break;
    case 1:
      n = near_shot_list(rng);
      break;
    default:
      n = short_size(rng);
  }
  std::vector<std::uint8_t> out(n);
  const auto small = [](Rng& r) { return std::uniform_int_distribution<int>(0, 31)(r); };
  for (auto& b : out) b = fuzz_replay::edge_byte(rng, 4, small);
  return out;
}

constexpr int ROUNDS = 20000;

TEST(SlideModuleFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  fuzz_replay::replay({pivotta_fuzz::slide_module_fuzz_one}, 0x51DEULL, ROUNDS, random_buffer);
}

TEST(JibFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  fuzz_replay::replay({pivotta_fuzz::jib_fuzz_one}, 0x01BULL, ROUNDS, random_buffer);
}

TEST(DollyFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  fuzz_replay::replay({pivotta_fuzz::dolly_fuzz_one}, 0xD011ULL, ROUNDS, random_buffer);
}

}  // namespace
