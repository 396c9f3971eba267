// The H.264 decoder over a committed stream of solid-colour pictures.
//
// tests/data/solid_64x48.h264 was made once with Debian's ffmpeg:
//   ffmpeg -f lavfi -i "color=c=red:s=64x48:r=2:d=1,format=yuv420p[a];color=c=0x00FF00:s=64x48:r=2:d=1,format=yuv420p[b];color=c=blue:s=64x48:r=2:d=1,format=yuv420p[c];color=c=0x3080C0:s=64x48:r=2:d=1,format=yuv420p[d];[a][b][c][d]concat=n=4:v=1:a=0" -c:v libx264 -preset veryfast -bf 0 -x264-params keyint=4 -pix_fmt yuv420p -f h264 solid_64x48.h264
// Eight 64x48 pictures, two each of red, green, blue and RGB (48, 128, 192), as an
// Annex B byte stream without B-frames.

#include "tests/support/source_paths.h"
#include "daderuvid/transport/h264_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <vector>

#include "daderuvid/transport/missing_library.h"

namespace daderuvid {
namespace {

#if DADERUVID_HAVE_FFMPEG

std::vector<std::uint8_t> fixture() {
  const auto path = std::filesystem::path(::pivotta::testing::test_data_dir()) / "solid_64x48.h264";
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Bgr = std::array<int, 3>;
const Bgr RED = {0, 0, 255};
const Bgr GREEN = {0, 255, 0};
const Bgr BLUE = {255, 0, 0};
const Bgr MIXED = {192, 128, 48};
// What the parser hands on from the whole stream: every picture but the last, which
// it holds until a next frame begins.
const std::vector<Bgr> DELIVERED = {RED, RED, GREEN, GREEN, BLUE, BLUE, MIXED};

// The largest difference of any pixel's channel from the expected colour; the
// round trip through 4:2:0 YUV moves solid colours by a few steps.
int worst_difference(const BgrImage& image, const Bgr& expected) {
  int worst = 0;
  for (std::size_t i = 0; i < image.bgr.size(); ++i) {
    worst = std::max(worst, std::abs(image.bgr[i] - expected[i % 3]));
  }
  return worst;
}

void expect_solid_pictures(const std::vector<BgrImage>& pictures, const std::vector<Bgr>& colours) {
  ASSERT_EQ(pictures.size(), colours.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pictures[i].width, 64);
    EXPECT_EQ(pictures[i].height, 48);
    ASSERT_EQ(pictures[i].bgr.size(), 64u * 48u * 3u);
    EXPECT_LE(worst_difference(pictures[i], colours[i]), 6);
  }
}

TEST(H264DecoderTest, DecodesTheWholeStreamToBgrPicturesOfTheFramesSize) {
  H264Decoder decoder;
  expect_solid_pictures(decoder.decode(fixture()), DELIVERED);
  // Nothing is flushed: the held picture stays inside, and no bytes bring nothing.
  EXPECT_TRUE(decoder.decode({}).empty());
}

TEST(H264DecoderTest, BytesSplitAnywhereGiveTheSamePictures) {
  const auto stream = fixture();
  for (std::size_t piece : {1u, 7u, 100u, 500u}) {
    SCOPED_TRACE(piece);
    H264Decoder decoder;
    std::vector<BgrImage> pictures;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const auto chunk = std::span(stream).subspan(at, std::min(piece, stream.size() - at));
      for (auto& picture : decoder.decode(chunk)) pictures.push_back(std::move(picture));
    }
    expect_solid_pictures(pictures, DELIVERED);
  }
}

TEST(H264DecoderTest, DamagedBytesFailCleanlyOrDecodeNothing) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  const auto stream = fixture();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::uint8_t> data;
    if (round % 2 == 0) {
      data.resize(600);
      for (auto& b : data) b = static_cast<std::uint8_t>(byte(random));
    } else {
      // The real stream with some bytes after its parameter sets overwritten.
      data = stream;
      for (int k = 0; k < 30; ++k) {
        data[40 + static_cast<std::size_t>(byte(random)) * (data.size() - 40) / 256] =
            static_cast<std::uint8_t>(byte(random));
      }
    }
    H264Decoder decoder;
    try {
      for (const auto& picture : decoder.decode(data)) {
        EXPECT_EQ(picture.bgr.size(), static_cast<std::size_t>(picture.width) * picture.height * 3);
      }
    } catch (const H264DecodeError&) {
    }
  }
}

#else  // built without FFmpeg

TEST(H264DecoderTest, WithoutFfmpegNoDecoderCanBeMade) {
  try {
    H264Decoder decoder;
    ADD_FAILURE() << "a decoder was made without FFmpeg";
  } catch (const MissingLibraryError& error) {
    EXPECT_EQ(error.library(), "FFmpeg");
    EXPECT_STREQ(error.what(), "the H.264 decoder needs FFmpeg, and this build was made without it");
  }
}

#endif

}  // namespace
}  // namespace daderuvid
