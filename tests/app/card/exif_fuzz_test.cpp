// Replays the capture-time reader's fuzz target on a fixed-seed stream of
// random buffers: TIFF-shaped noise (byte-order marks, small offsets and
// counts, the date tags, digits and colons), and dated TIFF structures and real
// heads of the photo fixtures with a few bytes changed or cut, so every run
// covers what the bounded libFuzzer run covers first.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/card/exif_bytes.h"
#include "tests/app/core/tiff_noise.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/daderuvid/protocol/fuzz_replay.h"

namespace {

using fuzz_replay::Rng;

// Bytes that steer the reader: the marks' letters, the tags' bytes, the ASCII
// type, small offsets and counts, a date's digits and separators, the JPEG
// start, the APP1 marker and the Exif word.
constexpr std::uint8_t STEERING[] = {'I', 'M', 0x87, 0x69, 0x90, 0x03, 0x01, 0x32, 0x92, 0x91, 0x02, 0x08,
                                     0x14, 0x1A, '2',  '0',  ':',  ' ',  '9',  0xD8, 0xE1, 'E',  'x',  'f'};

std::uint8_t steer(Rng& rng) {
  return fuzz_replay::edge_byte(rng, 4, [](Rng& r) { return STEERING[r() % std::size(STEERING)]; });
}

TEST(ExifFuzzReplay, TiffShapedNoiseKeepsEveryInvariant) {
  fuzz_replay::replay({pivotta_fuzz::exif_fuzz_one}, 0x9003ULL, 20000,
                      [](Rng& rng) { return pivotta::testing::tiff_noise(rng, 160, STEERING); });
}

TEST(ExifFuzzReplay, DamagedDatedStructuresAndHeadsKeepEveryInvariant) {
  using namespace pivotta::testing;
  std::vector<std::string> heads;
  for (const char* name : {"small.jpg", "portrait_mm.nef", "raw_like.nef"}) {
    std::string bytes = capture_test::read_file(capture_test::photo_fixture(name));
    bytes.resize(std::min<std::size_t>(bytes.size(), 600));  // the Exif block and its directories lie in front
    heads.push_back(bytes);
  }
  heads.push_back(exif_tiff({ascii(DATE_TIME, "2024:05:17 14:03:21")},
                            {{ascii(DATE_TIME_ORIGINAL, "2024:05:17 14:03:21"), ascii(SUB_SEC_ORIGINAL, "42")}}));
  heads.push_back(exif_tiff({}, {{ascii(DATE_TIME_ORIGINAL, "2024:05:17 14:03:21")}}, {.order = ByteOrder::MM}));
  fuzz_replay::replay({pivotta_fuzz::exif_fuzz_one}, 0x9291ULL, 3000, [&](Rng& rng) {
    const std::string& head = heads[rng() % heads.size()];
    std::vector<std::uint8_t> out(head.begin(), head.end());
    const int changes = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < changes; ++i) {
      out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)] = steer(rng);
    }
    out.resize(std::uniform_int_distribution<std::size_t>(0, out.size())(rng));
    return out;
  });
}

}  // namespace
