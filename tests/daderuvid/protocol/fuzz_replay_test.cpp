// Replays the protocol fuzz target on a fixed-seed stream of random buffers, so
// every test run covers what the bounded libFuzzer run in CI covers first.

#include <vector>

#include <gtest/gtest.h>

#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Buffers of 0 to 40 bytes, mostly around the 12- and 13-byte advertisement, with
// byte values drawn either uniformly or from the edges (0, 0xFF, 0x60..0x7F).
std::vector<std::uint8_t> random_buffer(Rng& rng) {
  std::uniform_int_distribution<int> kind(0, 3);
  std::uniform_int_distribution<std::size_t> any_size(0, 40);
  std::uniform_int_distribution<std::size_t> near_adv(10, 15);
  const std::size_t n = kind(rng) == 0 ? any_size(rng) : near_adv(rng);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = fuzz_replay::edge_byte(rng, 3, fuzz_replay::byte_in(0x60, 0x20));
  return out;
}

TEST(ProtocolFuzzReplay, RandomBuffersRaiseOnlyDocumentedErrors) {
  fuzz_replay::replay({pivotta_fuzz::protocol_fuzz_one}, 0x5EEDF00DULL, 50000, random_buffer);
}

}  // namespace
