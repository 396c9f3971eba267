/*
 * Encodes a BGR picture held in memory as a PPM or a PNG, turning each pixel round to red, green,
 * blue on the way. Both encoders first pass the picture through one size check, and their pointer
 * arithmetic relies on it. The PNG path lays out the rows, compresses them in a single zlib call
 * and wraps header, pixels and end mark in chunks that each carry their own length and CRC.
 */
#include "daderuvid/examples/picture_encoders.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "daderuvid/failures.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid::examples::vision_view {
namespace {

// The pixel count of a picture whose buffer matches its size.
std::size_t checked_pixels(const BgrImage& image) {
  // Negative sizes go first, because the unsigned casts below would turn them into huge counts.
  if (image.width < 0 || image.height < 0) {
    throw ArgumentError(fmt::format("a picture cannot be {} x {} pixels", image.width, image.height));
  }
  const auto pixels = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height);
  // Dividing the byte count avoids an overflow in pixels * 3. The remainder catches stray bytes:
  // for 2 x 1 pixels, 7 bytes also give 7 / 3 = 2, but 7 % 3 = 1 refuses them.
  if (image.bgr.size() / 3 != pixels || image.bgr.size() % 3 != 0) {
    throw ArgumentError(fmt::format("a {} x {} picture needs {} bytes, got {}", image.width, image.height,
                                    pixels * 3, image.bgr.size()));
  }
  return static_cast<std::size_t>(pixels);
}

void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t as_u32(std::uint64_t value, std::string_view what) {
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw ArgumentError(fmt::format("{} {} does not fit a PNG's 32-bit field", what, value));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Bytes to_ppm(const BgrImage& image, std::int64_t width) {
  checked_pixels(image);
  const double wanted = static_cast<double>(std::max<std::int64_t>(1, width));
  // Both lower limits matter: the inner one prevents a division by zero, the outer one a step of
  // 0, which would never end the loops. A width of 1000 with 400 wanted gives 2.5, rounded to 2,
  // so the result is 500 wide, more than was asked.
  const std::int64_t step = std::max<std::int64_t>(1, pyfmt::round_int(static_cast<double>(image.width) / wanted));
  // Rounding up matches what the loops visit: 5 columns at step 2 are columns 0, 2 and 4, so 3.
  // The header must state exactly the pixels that follow.
  const std::int64_t out_w = (image.width + step - 1) / step;
  const std::int64_t out_h = (image.height + step - 1) / step;

  const std::string header = fmt::format("P6 {} {} 255\n", out_w, out_h);
  Bytes out;
  out.reserve(header.size() + static_cast<std::size_t>(out_w * out_h * 3));
  out.insert(out.end(), header.begin(), header.end());
  const auto row_bytes = static_cast<std::size_t>(image.width) * 3;
  for (std::int64_t y = 0; y < image.height; y += step) {
    const std::uint8_t* row = image.bgr.data() + static_cast<std::size_t>(y) * row_bytes;
    for (std::int64_t x = 0; x < image.width; x += step) {
      const std::uint8_t* px = row + static_cast<std::size_t>(x) * 3;
      out.push_back(px[2]);
      out.push_back(px[1]);
      out.push_back(px[0]);
    }
  }
  return out;
}

namespace detail {

Bytes png_chunk(std::string_view kind, const Bytes& data) {
  if (kind.size() != 4) throw ArgumentError(fmt::format("a PNG chunk kind has 4 bytes, got {}", kind.size()));
  const std::uint32_t length = as_u32(data.size(), "a chunk of");
  if (length > 0x7FFFFFFFu) throw ArgumentError(fmt::format("a PNG chunk holds at most 2^31 - 1 bytes, got {}", length));
  Bytes out;
  // The 12 extra bytes are length, kind and CRC, 4 each.
  out.reserve(12 + data.size());
  put32(out, length);
  out.insert(out.end(), kind.begin(), kind.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the kind and the data, not the length.
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + 4, 4);
  // zlib restarts the checksum when given a null pointer, which an empty vector may hand out; IEND
  // has no data and must keep the CRC of its kind.
  if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());
  put32(out, static_cast<std::uint32_t>(crc));
  return out;
}

}  // namespace detail

Bytes to_png(const BgrImage& image) {
  checked_pixels(image);
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);

  Bytes raw;
  // Each row is one filter byte plus 3 per pixel: 2 x 2 pixels take 2 * (1 + 6) = 14 bytes.
  raw.reserve(h * (1 + 3 * w));
  for (std::size_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter type: none
    const std::uint8_t* row = image.bgr.data() + y * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      raw.push_back(row[3 * x + 2]);
      raw.push_back(row[3 * x + 1]);
      raw.push_back(row[3 * x]);
    }
  }

  Bytes header;
  put32(header, as_u32(w, "a width of"));
  put32(header, as_u32(h, "a height of"));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter, no interlace

  // uLong has 32 bits on some platforms, Windows among them, where the cast below would cut a
  // larger size short.
  if (raw.size() > std::numeric_limits<uLong>::max()) {
    throw ArgumentError(fmt::format("a picture of {} bytes is too large for one compression call", raw.size()));
  }
  // Starts as the worst-case size of the buffer; compress2 overwrites it with the bytes really
  // written, to which the buffer is then cut.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  const int status = compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), PNG_LEVEL);
  if (status != Z_OK) throw std::runtime_error(fmt::format("zlib could not compress the picture (status {})", status));
  packed.resize(packed_size);

  static constexpr std::uint8_t SIGNATURE[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes out(std::begin(SIGNATURE), std::end(SIGNATURE));
  for (const Bytes& chunk : {detail::png_chunk("IHDR", header), detail::png_chunk("IDAT", packed),
                             detail::png_chunk("IEND", {})}) {
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

}  // namespace daderuvid::examples::vision_view
