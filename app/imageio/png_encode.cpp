// PNG writing without the PNG library's row machinery. The file is byte for byte
// what libpng writes when it is told "sub filter, deflate level 1, run-length
// matching" (the settings the masks' files have always had): the same chunks,
// the same IDAT split, the same zlib header. Only the deflate itself is zlib's,
// fed the same filtered bytes, so its output is the same; the filter, the
// Adler-32 checksum and the chunks are done here, where the data's shape is
// known. A mask's filtered rows are nearly all zero bytes, which the checksum
// skips a word at a time: a 6000 x 4000 mask encodes in well under the time the
// library's path took.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "app/imageio/image_io.h"
#include "app/imageio/rle_deflate.h"

namespace pivotta::imageio {

namespace {

// What libpng writes a zlib stream in: IDAT chunks of its buffer's size.
constexpr std::size_t IDAT_BYTES = PNG_ZBUF_SIZE;
// The filtered rows handed to the deflate at a time.
constexpr std::size_t FILTERED_BYTES = 1 << 16;

void put_u32(std::string& out, std::uint32_t v) {
  const std::array<char, 4> bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                                  static_cast<char>(v)};
  out.append(bytes.data(), bytes.size());
}

void put_chunk(std::string& out, const char (&type)[5], const char* data, std::size_t n) {
  put_u32(out, static_cast<std::uint32_t>(n));
  const std::size_t start = out.size();
  out.append(type, 4);
  if (n > 0) out.append(data, n);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(4 + n));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// Adler-32 over bytes that are mostly zero: a zero byte leaves the first sum
// alone and adds it to the second, so a zero word adds it eight times.
class Adler32 {
 public:
  void add(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t BASE = 65521;
    // Below 2^16 bytes between reductions neither 64-bit sum can overflow.
    constexpr std::size_t BLOCK = 1 << 16;
    while (n > 0) {
      std::size_t k = std::min(n, BLOCK);
      n -= k;
      for (; k >= 8; k -= 8, p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if (word == 0) {
          b_ += 8 * a_;
          continue;
        }
        for (int i = 0; i < 8; ++i) {
          a_ += p[i];
          b_ += a_;
        }
      }
      for (; k > 0; --k, ++p) {
        a_ += *p;
        b_ += a_;
      }
      a_ %= BASE;
      b_ %= BASE;
    }
  }
  std::uint32_t value() const { return static_cast<std::uint32_t>((b_ << 16) | a_); }

 private:
  std::uint64_t a_ = 1;
  std::uint64_t b_ = 0;
};

// The two bytes before the deflate data, as libpng leaves them: a 32 KiB window,
// except for small images, where libpng asks zlib for the smallest window that
// holds them and then lowers the header's window field further to the data's
// size.
std::array<char, 2> zlib_header(std::uint64_t data_size) {
  unsigned bits = 15;
  if (data_size <= 16384) {
    std::uint64_t half = 1U << (bits - 1);
    while (data_size + 262 <= half) {
      half >>= 1;
      --bits;
    }
  }
  unsigned cinfo = bits - 8;
  if (data_size <= 16384) {
    unsigned half = 1U << (cinfo + 7);
    if (data_size <= half) {
      do {
        half >>= 1;
        --cinfo;
      } while (cinfo > 0 && data_size <= half);
    }
  }
  const unsigned cmf = 8 | (cinfo << 4);
  // Level 1 sets no level bits; the check bits make the pair a multiple of 31.
  const unsigned flg = 31 - ((cmf << 8) % 31);
  return {static_cast<char>(cmf), static_cast<char>(flg)};
}

// The image's filtered rows deflated: each row its filter byte and its bytes
// less the pixel's left neighbour's (sub), or as they are in a one-pixel-wide
// image, where libpng drops the filter.
void deflated_rows(const std::uint8_t* pixels, int width, int height, int channels, std::size_t stride,
                   Adler32& adler, std::string& out) {
  RleDeflate deflate(out);
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  const std::size_t rows_at_once = std::max<std::size_t>(1, FILTERED_BYTES / (row_bytes + 1));
  std::vector<std::uint8_t> filtered(rows_at_once * (row_bytes + 1));
  std::vector<std::uint8_t> rgb(channels == 3 ? row_bytes : 0);
  const bool sub = width > 1;
  const auto bpp = static_cast<std::size_t>(channels);
  for (int y = 0; y < height;) {
    const int n = static_cast<int>(std::min<std::size_t>(rows_at_once, static_cast<std::size_t>(height - y)));
    std::uint8_t* at = filtered.data();
    for (int r = 0; r < n; ++r, ++y) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
      if (channels == 3) {
        for (std::size_t x = 0; x < row_bytes; x += 3) {
          rgb[x] = row[x + 2];
          rgb[x + 1] = row[x + 1];
          rgb[x + 2] = row[x];
        }
        row = rgb.data();
      }
      *at++ = sub ? 1 : 0;
      if (sub) {
        for (std::size_t x = 0; x < bpp; ++x) at[x] = row[x];
        for (std::size_t x = bpp; x < row_bytes; ++x) at[x] = static_cast<std::uint8_t>(row[x] - row[x - bpp]);
      } else {
        std::memcpy(at, row, row_bytes);
      }
      at += row_bytes;
    }
    const auto size = static_cast<std::size_t>(at - filtered.data());
    adler.add(filtered.data(), size);
    deflate.add(filtered.data(), size);
  }
  deflate.finish();
}

}  // namespace

std::optional<std::string> encode_png(const std::uint8_t* pixels, int width, int height, int channels,
                                      std::size_t stride) {
  if (pixels == nullptr || width <= 0 || height <= 0 || (channels != 1 && channels != 3)) return std::nullopt;
  // libpng's own limits on what it writes.
  if (width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX) return std::nullopt;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  if (stride < row_bytes) return std::nullopt;

  Adler32 adler;
  std::string deflated;
  deflated_rows(pixels, width, height, channels, stride, adler, deflated);
  const std::uint64_t data_size = static_cast<std::uint64_t>(row_bytes + 1) * static_cast<std::uint64_t>(height);
  std::string stream;
  stream.reserve(deflated.size() + 6);
  const std::array<char, 2> header = zlib_header(data_size);
  stream.append(header.data(), header.size());
  stream += deflated;
  put_u32(stream, adler.value());

  std::string out;
  out.reserve(stream.size() + 64 + 12 * (stream.size() / IDAT_BYTES + 1));
  out.append("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  put_u32(ihdr, static_cast<std::uint32_t>(width));
  put_u32(ihdr, static_cast<std::uint32_t>(height));
  // 8 bits, grey (0) or RGB (2), deflate, adaptive filtering, not interlaced.
  ihdr.append({8, static_cast<char>(channels == 1 ? 0 : 2), 0, 0, 0});
  put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
  for (std::size_t at = 0; at < stream.size(); at += IDAT_BYTES) {
    put_chunk(out, "IDAT", stream.data() + at, std::min(IDAT_BYTES, stream.size() - at));
  }
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace pivotta::imageio
