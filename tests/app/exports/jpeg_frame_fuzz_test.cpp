// Replays the frame-header walk's fuzz target on a fixed-seed stream of random
// buffers: marker-rich noise, and drawn JPEGs (baseline and progressive) with a
// few bytes changed or cut, so every run covers what the bounded libFuzzer run
// covers first.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "tests/daderuvid/protocol/fuzz_replay.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/session_fixture.h"

namespace {

using fuzz_replay::Rng;

// Bytes that steer the walk: markers, fill bytes and segment lengths.
constexpr std::uint8_t MARKERS[] = {0xFF, 0xD8, 0xD9, 0xDA, 0xC0, 0xC2, 0xC3, 0xC4, 0xC8,
                                    0xCC, 0xCF, 0xD0, 0xD7, 0xE1, 0x01, 0x00, 0x02, 0x11};

std::uint8_t steering(Rng& r) {
  return MARKERS[std::uniform_int_distribution<std::size_t>(0, std::size(MARKERS) - 1)(r)];
}

TEST(JpegFrameFuzzReplay, MarkerNoiseKeepsEveryInvariant) {
  fuzz_replay::replay({pivotta_fuzz::jpeg_frame_fuzz_one}, 0xC0FFD8ULL, 20000, [](Rng& rng) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 120)(rng);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = fuzz_replay::edge_byte(rng, 4, steering);
    return out;
  });
}

TEST(JpegFrameFuzzReplay, DamagedRealStreamsKeepEveryInvariant) {
  std::vector<std::vector<std::uint8_t>> real;
  const std::string baseline = pivotta::testing::object_jpeg(48, 36, 30.0, false);
  real.emplace_back(baseline.begin(), baseline.end());
  const std::string progressive = pivotta::testing::jpeg_of(pivotta::testing::decoded_colour(baseline), 95, true);
  real.emplace_back(progressive.begin(), progressive.end());
  fuzz_replay::replay({pivotta_fuzz::jpeg_frame_fuzz_one}, 0xC2DAULL, 600, [&](Rng& rng) {
    std::vector<std::uint8_t> out = real[rng() % real.size()];
    // The head holds the segments the walk reads; damage it there mostly.
    const std::size_t head = std::min<std::size_t>(out.size(), 700);
    const int changes = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < changes; ++i) {
      out[std::uniform_int_distribution<std::size_t>(0, head - 1)(rng)] = fuzz_replay::edge_byte(rng, 3, steering);
    }
    out.resize(std::uniform_int_distribution<std::size_t>(0, head)(rng));
    return out;
  });
}

}  // namespace
