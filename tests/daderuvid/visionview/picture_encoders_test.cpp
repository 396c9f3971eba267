// The viewer's picture writers: the scaled PPM's size and bytes, the PNG's
// chunks checked byte for byte (with a CRC-32 of the test's own), its image
// data inflated again, and the PNG read back by Qt's own decoder.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "daderuvid/examples/picture_encoders.h"
#include "daderuvid/failures.h"

namespace daderuvid::examples::vision_view {
namespace {

// A picture whose every pixel differs from its neighbours: B = x, G = y, R = x + 3y.
BgrImage pattern(int width, int height) {
  // Pixels are stored row by row from the top, three bytes each, with no padding. The casts wrap
  // at 256, which the wide test pictures reach: x = 200, y = 30 gives a red of 290, stored as 34.
  BgrImage image{.width = width, .height = height, .bgr = {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.bgr.push_back(static_cast<std::uint8_t>(x));
      image.bgr.push_back(static_cast<std::uint8_t>(y));
      image.bgr.push_back(static_cast<std::uint8_t>(x + 3 * y));
    }
  }
  return image;
}

// A picture of one colour, given in the blue, green, red order of the storage: {0, 0, 255} is pure
// red.
BgrImage solid(int width, int height, std::array<std::uint8_t, 3> bgr) {
  BgrImage image{.width = width, .height = height, .bgr = {}};
  image.bgr.reserve(3 * static_cast<std::size_t>(width * height));
  for (int i = 0; i < width * height; ++i) image.bgr.insert(image.bgr.end(), bgr.begin(), bgr.end());
  return image;
}

// Reads four bytes, high byte first, as PNG stores its lengths and CRCs. Widening to 32 bits
// before the shift keeps a high byte of 0x80 or more out of the sign bit of an int; at() throws
// past the end.
std::uint32_t read32(const Bytes& bytes, std::size_t at) {
  return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
         (std::uint32_t{bytes.at(at + 2)} << 8) | std::uint32_t{bytes.at(at + 3)};
}

// The PNG standard's CRC-32, bit by bit, independent of zlib.
std::uint32_t reference_crc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from zero gives a mask of all ones when it is set and zero
    // otherwise, so the polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Length and CRC are not kept, since chunks_of() has checked them by the time a chunk is stored.
struct Chunk {
  std::string kind;
  Bytes data;
};

// Walks the chunks after the signature, checking each length and CRC.
std::vector<Chunk> chunks_of(const Bytes& png) {
  std::vector<Chunk> out;
  // Skips the eight signature bytes, which the caller compares itself.
  std::size_t at = 8;
  while (at < png.size()) {
    const std::uint32_t length = read32(png, at);
    EXPECT_LE(at + 12 + length, png.size()) << "chunk runs past the file";
    // EXPECT_LE records the failure but does not stop, so the loop must end here before iterators
    // are formed past the end of the file.
    if (at + 12 + length > png.size()) break;
    Chunk chunk{std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))};
    // The CRC covers the four type bytes and the data but not the length field, hence the start at
    // 4 and the size of 4 + length.
    EXPECT_EQ(read32(png, at + 8 + length), reference_crc(png.data() + at + 4, 4 + length)) << chunk.kind;
    out.push_back(std::move(chunk));
    // Length, type and CRC take 12 bytes besides the data: an IHDR of 13 data bytes at offset 8
    // puts the next chunk at 33.
    at += 12 + length;
  }
  return out;
}

Bytes inflated(const Bytes& packed, std::size_t expected) {
  // The 16 spare bytes let a stream that is slightly too long inflate fully, so it shows up as a
  // wrong size in the caller's comparison.
  Bytes raw(expected + 16);
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
  // resize below relies on.
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  raw.resize(size);
  return raw;
}

std::string header_of(const Bytes& ppm) {
  // "P6 W H 255\n": three blanks, then the line feed.
  std::size_t end = 0;
  while (end < ppm.size() && ppm[end] != '\n') ++end;
  // The line feed is included. Without one, end equals the size, and min() keeps the range inside
  // the buffer.
  return std::string(ppm.begin(), ppm.begin() + static_cast<std::ptrdiff_t>(std::min(end + 1, ppm.size())));
}

// ---------------------------------------------------------------- PPM

TEST(ToPpmTest, ScalesByWholeStepsRoundedHalfToEven) {
  struct Case {
    int w, h;
    std::int64_t width;
    std::string header;
  };
  // The step is the picture's width divided by the wanted width, rounded half to even and at least
  // 1; each side is then divided by it and rounded up. For 500: 1280 / 500 = 2.56, step 3, so 427
  // by 240. For 2561 the quotient rounds to 0, which is raised to 1.
  const std::vector<Case> cases = {
      {1280, 720, 640, "P6 640 360 255\n"},   // step 2
      {1280, 720, 512, "P6 640 360 255\n"},   // 2.5 rounds to 2
      {1280, 720, 500, "P6 427 240 255\n"},   // 2.56 rounds to 3; ceil keeps the last partial step
      {1280, 720, 0, "P6 1 1 255\n"},         // a width below 1 counts as 1: the step is W
      {1280, 720, -40, "P6 1 1 255\n"},
      {4, 9, 0, "P6 1 3 255\n"},              // rows are stepped alike
      {1280, 720, 2561, "P6 1280 720 255\n"}, // never enlarged
      {1280, 720, 1280, "P6 1280 720 255\n"},
      {7, 5, 2, "P6 2 2 255\n"},              // 3.5 rounds to 4
      {5, 3, 2, "P6 3 2 255\n"},              // 2.5 rounds to 2
  };
  for (const auto& c : cases) {
    const Bytes ppm = to_ppm(pattern(c.w, c.h), c.width);
    const std::string header = header_of(ppm);
    EXPECT_EQ(header, c.header) << c.w << "x" << c.h << " at " << c.width;
    int out_w = 0, out_h = 0;
    ASSERT_EQ(std::sscanf(header.c_str(), "P6 %d %d", &out_w, &out_h), 2);
    EXPECT_EQ(ppm.size() - header.size(), static_cast<std::size_t>(out_w) * out_h * 3) << c.header;
  }
  // The header "P6 640 360 255" and its line feed make 15 bytes; 640 * 360 * 3 is 691200.
  EXPECT_EQ(to_ppm(pattern(1280, 720), 640).size() - 15, 691200u);
}

TEST(ToPpmTest, KeepsEveryStepthPixelInRedGreenBlueOrder) {
  const BgrImage image = pattern(5, 3);
  const Bytes ppm = to_ppm(image, 2);  // step 2: columns 0, 2, 4 of rows 0, 2
  const std::string header = header_of(ppm);
  const Bytes body(ppm.begin() + static_cast<std::ptrdiff_t>(header.size()), ppm.end());
  Bytes expected;
  for (int y : {0, 2}) {
    for (int x : {0, 2, 4}) {
      expected.push_back(static_cast<std::uint8_t>(x + 3 * y));  // red
      expected.push_back(static_cast<std::uint8_t>(y));          // green
      expected.push_back(static_cast<std::uint8_t>(x));          // blue
    }
  }
  EXPECT_EQ(body, expected);
  EXPECT_EQ(image, pattern(5, 3));  // the input is left as it was

  // The wanted width equals the picture's, so the step is 1 and only the channel order changes.
  const Bytes red = to_ppm(solid(4, 2, {0, 0, 255}), 4);
  EXPECT_EQ(Bytes(red.end() - 3, red.end()), (Bytes{0xFF, 0x00, 0x00}));
}

// ---------------------------------------------------------------- PNG

TEST(ToPngTest, FileIsTheSignatureAndThreeChunksWithTheirCrcs) {
  // The sides differ, so a swap of width and height would show in the header and in the rows.
  const BgrImage image = pattern(37, 23);
  const Bytes png = to_png(image);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));

  const std::vector<Chunk> chunks = chunks_of(png);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].kind, "IHDR");
  EXPECT_EQ(chunks[1].kind, "IDAT");
  EXPECT_EQ(chunks[2].kind, "IEND");
  // Width and height as four bytes each, then 8 bits per channel, colour type 2 (red, green,
  // blue), and zeros for compression, filter method and no interlacing.
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 37, 0, 0, 0, 23, 8, 2, 0, 0, 0}));
  EXPECT_TRUE(chunks[2].data.empty());
  // An IEND chunk has no data, so its twelve bytes, CRC included, are the same in any PNG.
  EXPECT_EQ(Bytes(png.end() - 12, png.end()),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));

  // One zlib stream made at level 6 (the header's level bits say "default").
  const Bytes& idat = chunks[1].data;
  ASSERT_GE(idat.size(), 2u);
  EXPECT_EQ(idat[0], 0x78);
  EXPECT_EQ(idat[1], 0x9C);
  // A row is one filter byte and 37 pixels of three bytes, 112 in all; 23 rows make 2576.
  const Bytes raw = inflated(idat, 23 * (1 + 3 * 37));
  ASSERT_EQ(raw.size(), 23u * (1 + 3 * 37));
  for (int y = 0; y < 23; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * (1 + 3 * 37);
    // Filter 0 stores the pixels unchanged, which is why they can be compared directly below.
    EXPECT_EQ(raw[row], 0) << "filter byte of row " << y;
    for (int x = 0; x < 37; ++x) {
      const std::size_t at = row + 1 + 3 * static_cast<std::size_t>(x);
      ASSERT_EQ((Bytes{raw[at], raw[at + 1], raw[at + 2]}),
                (Bytes{static_cast<std::uint8_t>(x + 3 * y), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)}))
          << x << "," << y;
    }
  }
}

TEST(ToPngTest, PureRedRowsReadFilterThenRedGreenBlue) {
  const Bytes png = to_png(solid(2, 1, {0, 0, 255}));
  const auto chunks = chunks_of(png);
  ASSERT_EQ(chunks.size(), 3u);
  // One filter byte and two pixels of three bytes make the 7 expected.
  EXPECT_EQ(inflated(chunks[1].data, 7), (Bytes{0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}));
}

TEST(ToPngTest, ADecoderReadsBackExactlyThePicture) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{37, 23}, {1, 1}, {64, 48}, {1280, 720}}) {
    const BgrImage image = pattern(w, h);
    const Bytes png = to_png(image);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) << w << "x" << h;
    ASSERT_EQ(decoded.width(), w);
    ASSERT_EQ(decoded.height(), h);
    // The decoder may choose another pixel layout; converting fixes it at three bytes in red,
    // green, blue order.
    const QImage rgb = decoded.convertToFormat(QImage::Format_RGB888);
    Bytes back;
    for (int y = 0; y < h; ++y) {
      // Fetched row by row because QImage pads its lines to a multiple of four bytes: 37 pixels
      // take 111 bytes but occupy 112.
      const auto* line = rgb.constScanLine(y);
      for (int x = 0; x < w; ++x) {
        back.push_back(line[3 * x + 2]);  // blue
        back.push_back(line[3 * x + 1]);
        back.push_back(line[3 * x]);
      }
    }
    EXPECT_TRUE(back == image.bgr) << w << "x" << h;
  }
}

TEST(PictureEncodersTest, PicturesWhoseBytesDoNotMatchTheirSizeAreRefused) {
  // A 2 by 2 picture needs 12 bytes, so 11 and 13 are off by one either way. With both sides -2
  // the product is again 12, so the sign needs a check of its own. A height of 0 leaves no place
  // for three bytes.
  const std::vector<BgrImage> bad = {
      {.width = 2, .height = 2, .bgr = Bytes(11, 0)},
      {.width = 2, .height = 2, .bgr = Bytes(13, 0)},
      {.width = -2, .height = -2, .bgr = Bytes(12, 0)},
      {.width = 4, .height = 0, .bgr = Bytes(3, 0)},
  };
  for (const auto& image : bad) {
    EXPECT_THROW(to_ppm(image, 640), ArgumentError) << image.width << "x" << image.height;
    EXPECT_THROW(to_png(image), ArgumentError) << image.width << "x" << image.height;
  }
  // A PNG chunk type is exactly four bytes long; this one has five.
  EXPECT_THROW(detail::png_chunk("IDATA", {}), ArgumentError);
}

}  // namespace
}  // namespace daderuvid::examples::vision_view
