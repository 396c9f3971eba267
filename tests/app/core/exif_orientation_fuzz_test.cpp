// Replays the orientation reader's fuzz target on a fixed-seed stream of
// random buffers: TIFF-shaped noise (byte-order marks, small offsets and
// counts, orientation tags), and real heads of the photo fixtures with a few
// bytes changed or cut, so every run covers what the bounded libFuzzer run
// covers first.

#include <vector>

#include <gtest/gtest.h>

#include "tests/app/core/tiff_bytes.h"
#include "tests/app/core/tiff_noise.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Bytes that steer the reader: the marks' letters, the tag's bytes (274 is
// 0x0112), small offsets and counts, the JPEG start and the Exif word.
constexpr std::uint8_t STEERING[] = {'I',  'M',  0x01, 0x12, 0x00, 0x08, 0x06, 0x03,
                                     0xC8, 0xD8, 'E',  'x',  'i',  'f',  0x02, 0x0C};

TEST(ExifOrientationFuzzReplay, TiffShapedNoiseKeepsEveryInvariant) {
  fuzz_replay::replay({pivotta_fuzz::exif_orientation_fuzz_one}, 0x0112ULL, 20000,
                      [](Rng& rng) { return pivotta::testing::tiff_noise(rng, 120, STEERING); });
}

TEST(ExifOrientationFuzzReplay, DamagedRealHeadsKeepEveryInvariant) {
  std::vector<std::vector<std::uint8_t>> heads;
  for (const char* name : {"portrait6.jpg", "portrait_mm.nef", "portrait_ii.nef"}) {
    std::string bytes = capture_test::read_file(capture_test::photo_fixture(name));
    bytes.resize(std::min<std::size_t>(bytes.size(), 400));  // the Exif block and IFD0 lie in front
    heads.emplace_back(bytes.begin(), bytes.end());
  }
  const std::string built = pivotta::testing::tiff(pivotta::testing::entries_with_orientation_at(30, 20, 6));
  heads.emplace_back(built.begin(), built.end());
  fuzz_replay::replay({pivotta_fuzz::exif_orientation_fuzz_one}, 0xE71FULL, 2000, [&](Rng& rng) {
    std::vector<std::uint8_t> out = heads[rng() % heads.size()];
    const int changes = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng);
      out[at] = fuzz_replay::edge_byte(rng, 3, [](Rng& r) { return STEERING[r() % std::size(STEERING)]; });
    }
    out.resize(std::uniform_int_distribution<std::size_t>(0, out.size())(rng));
    return out;
  });
}

}  // namespace
