// Fuzz target: the exports' frame-header walk fed arbitrary bytes, with the
// invariants every result keeps: none, or a frame-header marker that stands in
// the data as 0xFF and that byte with its height and width after it; the same
// result for the data with bytes appended (the walk never looked past where it
// stopped); the size is the frame's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/exports/image_info.h"
#include "tests/fuzz/fuzz_targets.h"

namespace pivotta_fuzz {

namespace {

unsigned byte_at(std::string_view d, std::size_t i) { return static_cast<unsigned char>(d[i]); }

}  // namespace

int jpeg_frame_fuzz_one(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes =
      size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
  const std::optional<pivotta::JpegFrame> frame = pivotta::jpeg_frame(bytes);
  const std::optional<pivotta::PixelSize> px = pivotta::jpeg_size(bytes);
  require(frame.has_value() == px.has_value());
  if (!frame) return 0;
  const unsigned m = static_cast<unsigned>(frame->marker);
  require(m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC);
  require(px->width == frame->width && px->height == frame->height);
  require(frame->width >= 0 && frame->width <= 0xFFFF && frame->height >= 0 && frame->height <= 0xFFFF);
  bool found = false;
  for (std::size_t off = 2; off + 9 < size && !found; ++off) {
    found = byte_at(bytes, off) == 0xFF && byte_at(bytes, off + 1) == m &&
            byte_at(bytes, off + 5) * 256 + byte_at(bytes, off + 6) == frame->height &&
            byte_at(bytes, off + 7) * 256 + byte_at(bytes, off + 8) == frame->width;
  }
  require(found);
  std::string longer(bytes);
  longer += std::string(bytes.substr(0, std::min<std::size_t>(size, 16)));
  longer += "\xFF\xC0\x00\x11\x08\x01\x02\x03\x04";
  require(pivotta::jpeg_frame(longer) == frame);
  return 0;
}

}  // namespace pivotta_fuzz

PIVOTTA_FUZZ_ENTRY(pivotta_fuzz::jpeg_frame_fuzz_one)
