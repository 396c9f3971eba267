// Replays the slide module, jib and dolly fuzz targets on a fixed-seed stream of
// random buffers, so every test run covers what the bounded libFuzzer run in CI
// covers first.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace {

// Buffers of 0 to 200 bytes, mostly around the lengths where the parsers change
// behaviour (the general statuses' 17 and 25 cells, the secondary replies' 5 to
// 27, the shot list's 178), with bytes drawn uniformly, from the edges, or from
// the small numbers where enumeration tables end.
std::vector<std::uint8_t> random_buffer(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_int_distribution<std::size_t> any_size(0, 200);
  std::uniform_int_distribution<std::size_t> short_size(0, 30);
  std::uniform_int_distribution<std::size_t> near_shot_list(170, 180);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> small(0, 31);
  std::uniform_int_distribution<int> pick(0, 4);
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
  for (auto& b : out) {
    switch (pick(rng)) {
      case 0:
        b = 0;
        break;
      case 1:
        b = 0xFF;
        break;
      case 2:
      case 3:
        b = static_cast<std::uint8_t>(small(rng));
        break;
      default:
        b = static_cast<std::uint8_t>(byte(rng));
    }
  }
  return out;
}

template <class Target>
void replay(Target target, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 20000; ++i) {
    const auto buffer = random_buffer(rng);
    ASSERT_EQ(target(buffer.data(), buffer.size()), 0);
  }
  ASSERT_EQ(target(nullptr, 0), 0);
}

TEST(SlideModuleFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  replay(pivotta_fuzz::slide_module_fuzz_one, 0x51DEULL);
}

TEST(JibFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) { replay(pivotta_fuzz::jib_fuzz_one, 0x01BULL); }

TEST(DollyFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) { replay(pivotta_fuzz::dolly_fuzz_one, 0xD011ULL); }

}  // namespace
