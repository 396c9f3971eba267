// Replays the JPEG walk's fuzz target on a fixed-seed stream of random buffers:
// marker-rich noise, and real preview streams from the photo fixtures with a
// few bytes changed or cut, so every run covers what the bounded libFuzzer run
// covers first.

#include <vector>

#include <gtest/gtest.h>

#include "tests/capture/capture_fixtures.h"
#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Bytes that steer the walk: markers, stuffing and segment lengths.
constexpr std::uint8_t MARKERS[] = {0xD8, 0xD9, 0xDA, 0xC0, 0xC2, 0xC3, 0xC4, 0xC9,
                                    0xCC, 0xD0, 0xD7, 0xE1, 0x01, 0x00, 0x02};

std::vector<std::uint8_t> marker_noise(Rng& rng) {
  const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 200)(rng);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) {
    b = fuzz_replay::edge_byte(rng, 4, [](Rng& r) {
      return MARKERS[std::uniform_int_distribution<std::size_t>(0, std::size(MARKERS) - 1)(r)];
    });
  }
  return out;
}

TEST(JpegWalkFuzzReplay, MarkerNoiseKeepsEveryInvariant) {
  fuzz_replay::replay({pivotta_fuzz::jpeg_walk_fuzz_one}, 0x1FE6D8ULL, 20000, marker_noise);
}

TEST(JpegWalkFuzzReplay, DamagedRealStreamsKeepEveryInvariant) {
  const std::string thumb_source = capture_test::read_file(capture_test::photo_fixture("kinds.nef"));
  const std::vector<std::uint8_t> real(thumb_source.begin(), thumb_source.end());
  fuzz_replay::replay({pivotta_fuzz::jpeg_walk_fuzz_one}, 0xD9D8ULL, 300, [&](Rng& rng) {
    std::vector<std::uint8_t> out = real;
    const int changes = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng);
      out[at] = fuzz_replay::edge_byte(rng, 3, [](Rng& r) { return MARKERS[r() % std::size(MARKERS)]; });
    }
    out.resize(std::uniform_int_distribution<std::size_t>(out.size() / 2, out.size())(rng));
    return out;
  });
}

}  // namespace
