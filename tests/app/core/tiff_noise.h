#pragma once
// TIFF-shaped noise for the fuzz replays of the EXIF readers: up to `max_len`
// bytes, each 0, FF, a uniform byte or one of the reader's steering bytes, and
// often a real start ("II", "MM" or a JPEG's FF D8) so the walk gets past the
// header. One thread; no time is read.

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace pivotta::testing {

inline std::vector<std::uint8_t> tiff_noise(fuzz_replay::Rng& rng, std::size_t max_len,
                                            std::span<const std::uint8_t> steering) {
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_len)(rng);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) {
    b = fuzz_replay::edge_byte(rng, 4, [&](fuzz_replay::Rng& r) { return steering[r() % steering.size()]; });
  }
  const int start = std::uniform_int_distribution<int>(0, 3)(rng);
  const char* const starts[] = {"II", "MM", "\xFF\xD8", nullptr};
  if (starts[start] && n >= 2) {
    out[0] = static_cast<std::uint8_t>(starts[start][0]);
    out[1] = static_cast<std::uint8_t>(starts[start][1]);
  }
  return out;
}

}  // namespace pivotta::testing
