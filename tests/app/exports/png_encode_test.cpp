// The masks' PNG writer against the libraries whose bytes it must reproduce:
// its deflate against zlib's own (level 1, run-length matching, memory level 8)
// on inputs that reach every kind of block (stored, fixed codes, dynamic codes,
// codes too long for their tree and shortened), runs across a block's end and
// input handed over in odd pieces; and whole files against libpng told what
// OpenCV's encoder tells it (sub filter, level 1, Z_RLE): small images whose
// zlib header libpng shrinks, one-pixel-wide ones it leaves unfiltered, colour,
// padded rows and a full-size mask.

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "app/imageio/image_io.h"
#include "app/imageio/rle_deflate.h"

namespace pivotta {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string zlib_rle(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE), Z_OK);
  std::string out(data.size() + data.size() / 8 + 1024, '\0');
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string ours(const Bytes& data, std::mt19937& rng) {
  std::string out;
  imageio::RleDeflate deflate(out);
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t n = std::min<std::size_t>(data.size() - at, 1 + rng() % 40000);
    deflate.add(data.data() + at, n);
    at += n;
  }
  deflate.finish();
  return out;
}

TEST(RleDeflate, SameBytesAsZlib) {
  std::mt19937 rng(20261227);
  const auto make = [&rng](std::size_t n, auto byte) {
    Bytes d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = byte(i, d);
    return d;
  };
  const auto noise = [&rng](std::size_t, const Bytes&) { return static_cast<std::uint8_t>(rng()); };
  // Sub-filtered mask rows: a filter byte, then zeros with an edge here and there.
  const auto mask_rows = [&rng](std::size_t i, const Bytes&) {
    if (i % 3001 == 0) return std::uint8_t{1};
    return static_cast<std::uint8_t>(rng() % 150 == 0 ? (rng() % 2 ? 255 : 1) : 0);
  };
  // Long runs of changing bytes: matches of every length.
  const auto runs = [&rng](std::size_t i, const Bytes& d) {
    return static_cast<std::uint8_t>(i == 0 || rng() % 90 == 0 ? rng() % 4 : d[i - 1]);
  };
  // Halving frequencies: more distinct codes than 15 bits can order.
  const auto skewed = [&rng](std::size_t, const Bytes&) {
    int v = 0;
    while (v < 200 && (rng() & 1) != 0) ++v;
    return static_cast<std::uint8_t>(v);
  };
  const auto constant = [](std::size_t, const Bytes&) { return std::uint8_t{7}; };
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"one byte", make(1, constant)},
      {"two bytes", make(2, constant)},
      {"three bytes", make(3, constant)},
      {"a run of 259", make(259, constant)},
      {"a run of 260", make(260, constant)},
      {"one long run", make(1'000'000, constant)},
      {"noise, stored blocks", make(150'000, noise)},
      {"short noise", make(700, noise)},
      {"mask rows", make(900'000, mask_rows)},
      {"runs", make(400'000, runs)},
      {"skewed", make(120'000, skewed)},
      {"skewed, one block", make(16'000, skewed)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ours(c.data, rng) == zlib_rle(c.data)) << c.name;
  }
  // Exactly full blocks: 16383 literals, then one symbol more.
  for (const std::size_t n : {16383u, 16384u, 2 * 16383u}) {
    Bytes d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i % 2 ? 0x55 : 0xAA);
    EXPECT_TRUE(ours(d, rng) == zlib_rle(d)) << n << " alternating bytes";
  }
}

// libpng with the masks' settings: what the files were written with before.
struct PngSink {
  std::string bytes;
};

void sink_write(png_structp png, png_bytep data, png_size_t n) {
  static_cast<PngSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), n);
}
void sink_flush(png_structp) {}
void png_quiet(png_structp, png_const_charp) {}
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool libpng_rows(png_structp png, png_infop info, const Bytes& px, int w, int h, int channels, std::size_t stride) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  if (channels == 3) png_set_bgr(png);
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(px.data() + static_cast<std::size_t>(y) * stride));
  png_write_end(png, info);
  return true;
}

std::optional<std::string> libpng(const Bytes& px, int w, int h, int channels, std::size_t stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  png_infop info = png_create_info_struct(png);
  PngSink sink;
  png_set_write_fn(png, &sink, sink_write, sink_flush);
  const bool ok = libpng_rows(png, info, px, w, h, channels, stride);
  png_destroy_write_struct(&png, &info);
  if (!ok) return std::nullopt;
  return sink.bytes;
}

TEST(PngEncode, SameBytesAsLibpng) {
  std::mt19937 rng(7);
  const struct {
    int w;
    int h;
  } sizes[] = {{1, 1},  {2, 2},     {1, 300}, {300, 1}, {3, 7},    {8, 8},      {20, 20},   {40, 40},
               {60, 60}, {90, 90},  {127, 128}, {128, 128}, {126, 129}, {200, 80}, {333, 211}, {3000, 2000}};
  enum Kind { disc, speckle, noise, padded };
  for (const auto& s : sizes) {
    for (const int channels : {1, 3}) {
      for (const Kind kind : {disc, speckle, noise, padded}) {
        if (s.w * s.h > 1'000'000 && (channels == 3 || kind != disc)) continue;
        const std::size_t row = static_cast<std::size_t>(s.w) * static_cast<std::size_t>(channels);
        const std::size_t stride = row + (kind == padded ? 5 : 0);
        Bytes px(stride * static_cast<std::size_t>(s.h), 0xEE);
        for (int y = 0; y < s.h; ++y) {
          for (std::size_t x = 0; x < row; ++x) {
            const auto dx = static_cast<long>(x) / channels - s.w / 2;
            const long dy = y - s.h / 2;
            std::uint8_t v = dx * dx + dy * dy < static_cast<long>(s.w) * s.h / 8 ? 255 : 0;
            if (kind == speckle && rng() % 7 == 0) v = 255 - v;
            if (kind == noise) v = static_cast<std::uint8_t>(rng());
            px[static_cast<std::size_t>(y) * stride + x] = v;
          }
        }
        const auto want = libpng(px, s.w, s.h, channels, stride);
        ASSERT_TRUE(want);
        const auto got = imageio::encode_png(px.data(), s.w, s.h, channels, stride);
        ASSERT_TRUE(got) << s.w << "x" << s.h;
        EXPECT_TRUE(*got == *want) << s.w << "x" << s.h << " channels " << channels << " kind " << kind;
      }
    }
  }
}

TEST(PngEncode, RefusesWhatLibpngRefuses) {
  const Bytes px(16, 0);
  EXPECT_FALSE(imageio::encode_png(nullptr, 1, 1, 1, 1));
  EXPECT_FALSE(imageio::encode_png(px.data(), 0, 1, 1, 1));
  EXPECT_FALSE(imageio::encode_png(px.data(), 2, 2, 2, 4));
  EXPECT_FALSE(imageio::encode_png(px.data(), 4, 2, 1, 3));  // rows longer than their stride
  EXPECT_FALSE(imageio::encode_png(px.data(), 1'000'001, 1, 1, 1'000'001));
}

}  // namespace
}  // namespace pivotta
