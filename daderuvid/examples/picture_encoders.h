#pragma once
// The picture viewer's two file writers for one decoded Vision Module picture
// (BGR, rows top to bottom), both with the colours in red, green, blue order:
//
//   to_ppm  a binary PPM ("P6 W H 255\n" and the pixels), scaled down by whole
//           steps to about a wanted width; the window shows one per picture.
//   to_png  a PNG of the whole picture at full size (IHDR, one IDAT compressed
//           by zlib at level 6, IEND; nothing else); the snapshot file.
//
// Neither keeps anything between calls nor changes its input. A picture whose
// byte count is not width * height * 3, or with a negative size, is refused
// with ArgumentError.

#include <cstdint>
#include <string_view>
#include <vector>

#include "daderuvid/transport/h264_decoder.h"

namespace daderuvid::examples::vision_view {

using Bytes = std::vector<std::uint8_t>;

// The PNG file compression level.
inline constexpr int PNG_LEVEL = 6;

// Every step-th row and column, step = max(1, round(W / max(1, width))) with
// halves to even; never enlarged. The result is ceil(H / step) rows of
// ceil(W / step) pixels.
Bytes to_ppm(const BgrImage& image, std::int64_t width);

// The PNG file: 8-bit truecolour, no filter, no interlace.
Bytes to_png(const BgrImage& image);

namespace detail {
// One PNG chunk: the data's length (32 bits, high byte first), the 4-byte kind,
// the data, and the CRC-32 of kind and data. ArgumentError for a kind that is
// not 4 bytes or data longer than a chunk can say.
Bytes png_chunk(std::string_view kind, const Bytes& data);
}  // namespace detail

}  // namespace daderuvid::examples::vision_view
