// Replays the head codec's fuzz target on a fixed-seed stream of random buffers,
// most of them near the lengths at which its parsers start to complete.

#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

std::vector<std::uint8_t> random_buffer(Rng& rng) {
  // Lengths around the general status (112..122) and the shorter replies.
  static constexpr std::size_t NEAR[] = {2, 5, 6, 10, 15, 16, 18, 27, 30, 33, 87, 112, 117, 118, 119, 120, 122};
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> any_size(0, 180);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(NEAR) - 1);
  std::uniform_int_distribution<int> jitter(-1, 1);
  std::size_t n = kind(rng) == 0 ? any_size(rng) : NEAR[pick(rng)];
  if (n > 0) n = static_cast<std::size_t>(static_cast<int>(n) + jitter(rng));
  std::vector<std::uint8_t> out(n);
  // Besides the edges: sign bits and the VevADA codes.
  for (auto& b : out) b = fuzz_replay::edge_byte(rng, 3, fuzz_replay::byte_in(0x80, 16));
  return out;
}

TEST(HeadModuleFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  fuzz_replay::replay({pivotta_fuzz::head_module_fuzz_one}, 0x4EADC0DEULL, 20000, random_buffer);
}

}  // namespace
