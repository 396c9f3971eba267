// Replays the focus motor and tripod fuzz targets on a fixed-seed stream of random
// buffers, so every test run covers what the bounded libFuzzer run covers first.

#include <vector>

#include <gtest/gtest.h>

#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Buffers of 0 to 32 bytes, mostly around the replies' lengths, with bytes that
// are often small (so that positions and states decode) or at the edges.
std::vector<std::uint8_t> random_reply(Rng& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> any_size(0, 32);
  std::uniform_int_distribution<std::size_t> near_reply(4, 27);
  const std::size_t n = kind(rng) == 0 ? any_size(rng) : near_reply(rng);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = fuzz_replay::edge_byte(rng, 4, fuzz_replay::byte_in(0, 26));
  return out;
}

TEST(FocusAndTripodFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  fuzz_replay::replay({pivotta_fuzz::doraz_ovir_fuzz_one, pivotta_fuzz::tripod_fuzz_one}, 0xF0C05EEDULL, 30000,
                      random_reply);
}

}  // namespace
