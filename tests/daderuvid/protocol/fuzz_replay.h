#pragma once
// Replays fuzz targets on a fixed-seed stream of random buffers, so that every
// test run covers what the bounded libFuzzer run covers first.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/fuzz_targets.h"

namespace fuzz_replay {

using Rng = std::mt19937_64;
using Target = int (*)(const std::uint8_t*, std::size_t);

// One byte, chosen by a draw from 0 to last_pick: 0 gives 0, 1 gives 0xFF,
// last_pick a uniform byte, and every value between them a byte from special(rng).
template <class Special>
std::uint8_t edge_byte(Rng& rng, int last_pick, Special special) {
  const int pick = std::uniform_int_distribution<int>(0, last_pick)(rng);
  if (pick == 0) return 0;
  if (pick == 1) return 0xFF;
  if (pick == last_pick) return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
  return static_cast<std::uint8_t>(special(rng));
}

// A uniform byte reduced modulo m and moved up by base: base .. base + m - 1.
inline auto byte_in(int base, int m) {
  return [base, m](Rng& rng) { return base + std::uniform_int_distribution<int>(0, 255)(rng) % m; };
}

// Feeds `rounds` buffers from make(rng), seeded with seed, to every target in
// turn, then the empty buffer; each must return 0.
template <class Make>
void replay(std::initializer_list<Target> targets, std::uint64_t seed, int rounds, Make make) {
  Rng rng(seed);
  for (int i = 0; i < rounds; ++i) {
    const std::vector<std::uint8_t> buffer = make(rng);
    for (Target target : targets) ASSERT_EQ(target(buffer.data(), buffer.size()), 0);
  }
  for (Target target : targets) ASSERT_EQ(target(nullptr, 0), 0);
}

}  // namespace fuzz_replay
