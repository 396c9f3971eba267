// Replays the head codec's fuzz target on a fixed-seed stream of random buffers,
// most of them near the lengths at which its parsers start to complete.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace {

std::vector<std::uint8_t> random_buffer(std::mt19937_64& rng) {
  // Lengths around the general status (112..122) and the shorter replies.
  static constexpr std::size_t NEAR[] = {2, 5, 6, 10, 15, 16, 18, 27, 30, 33, 87, 112, 117, 118, 119, 120, 122};
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> any_size(0, 180);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(NEAR) - 1);
  std::uniform_int_distribution<int> jitter(-1, 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> edge(0, 3);
  std::size_t n = kind(rng) == 0 ? any_size(rng) : NEAR[pick(rng)];
  if (n > 0) n = static_cast<std::size_t>(static_cast<int>(n) + jitter(rng));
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
        b = static_cast<std::uint8_t>(0x80 + byte(rng) % 16);  // sign bits and the VevADA codes
        break;
      default:
        b = static_cast<std::uint8_t>(byte(rng));
    }
  }
  return out;
}

TEST(HeadModuleFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  std::mt19937_64 rng(0x4EADC0DEULL);
  for (int i = 0; i < 20000; ++i) {
    const auto buffer = random_buffer(rng);
    ASSERT_EQ(pivotta_fuzz::head_module_fuzz_one(buffer.data(), buffer.size()), 0);
  }
  ASSERT_EQ(pivotta_fuzz::head_module_fuzz_one(nullptr, 0), 0);
}

}  // namespace
