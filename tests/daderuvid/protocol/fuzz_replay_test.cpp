// Replays the protocol fuzz target on a fixed-seed stream of random buffers, so
// every test run covers what the bounded libFuzzer run in CI covers first.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace {

// Buffers of 0 to 40 bytes, mostly around the 12- and 13-byte advertisement, with
// byte values drawn either uniformly or from the edges (0, 0xFF, 0x60..0x7F).
std::vector<std::uint8_t> random_buffer(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> any_size(0, 40);
  std::uniform_int_distribution<std::size_t> near_adv(10, 15);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> edge(0, 3);
  const std::size_t n = kind(rng) == 0 ? any_size(rng) : near_adv(rng);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) {
    switch (edge(rng)) {
      case 0:
        b = 0;
        break;
      case 1:
        b = 0xFF;
        break;
      case 2:
        b = static_cast<std::uint8_t>(0x60 + byte(rng) % 0x20);
        break;
      default:
        b = static_cast<std::uint8_t>(byte(rng));
    }
  }
  return out;
}

TEST(ProtocolFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  std::mt19937_64 rng(0x5EEDF00DULL);
  for (int i = 0; i < 50000; ++i) {
    const auto buffer = random_buffer(rng);
    ASSERT_EQ(pivotta_fuzz::protocol_fuzz_one(buffer.data(), buffer.size()), 0);
  }
  ASSERT_EQ(pivotta_fuzz::protocol_fuzz_one(nullptr, 0), 0);
}

}  // namespace
