// Replays the focus motor and tripod fuzz targets on a fixed-seed stream of random
// buffers, so every test run covers what the bounded libFuzzer run covers first.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace {

// Buffers of 0 to 32 bytes, mostly around the replies' lengths, with bytes that
// are often small (so that positions and states decode) or at the edges.
std::vector<std::uint8_t> random_reply(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> any_size(0, 32);
  std::uniform_int_distribution<std::size_t> near_reply(4, 27);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 4);
  const std::size_t n = kind(rng) == 0 ? any_size(rng) : near_reply(rng);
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
        b = static_cast<std::uint8_t>(byte(rng) % 26);
        break;
      default:
        b = static_cast<std::uint8_t>(byte(rng));
    }
  }
  return out;
}

TEST(FocusAndTripodFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  std::mt19937_64 rng(0xF0C05EEDULL);
  for (int i = 0; i < 30000; ++i) {
    const auto buffer = random_reply(rng);
    ASSERT_EQ(pivotta_fuzz::doraz_ovir_fuzz_one(buffer.data(), buffer.size()), 0);
    ASSERT_EQ(pivotta_fuzz::tripod_fuzz_one(buffer.data(), buffer.size()), 0);
  }
  ASSERT_EQ(pivotta_fuzz::doraz_ovir_fuzz_one(nullptr, 0), 0);
  ASSERT_EQ(pivotta_fuzz::tripod_fuzz_one(nullptr, 0), 0);
}

}  // namespace
