// The frame-header walk of a JPEG stream, apart from the Qt image reading of
// image_info.cpp: it depends on nothing, so the fuzzing build compiles it alone.

#include "app/exports/image_info.h"

namespace pivotta {

namespace {

unsigned at(std::string_view data, std::size_t i) { return static_cast<unsigned char>(data[i]); }

unsigned be16(std::string_view data, std::size_t i) { return at(data, i) * 256 + at(data, i + 1); }

// 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning)
// share the range but open no frame.
bool is_frame_header(unsigned m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

std::optional<JpegFrame> jpeg_frame(std::string_view data) {
  const std::size_t n = data.size();
  std::size_t off = 2;
  while (off + 9 < n) {
    if (at(data, off) != 0xFF) {
      off += 1;
      continue;
    }
    const unsigned marker = at(data, off + 1);
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      off += 2;
      continue;
    }
    if (marker == 0xFF) {
      off += 1;
      continue;
    }
    const unsigned length = be16(data, off + 2);
    if (is_frame_header(marker)) {
      return JpegFrame{.width = be16(data, off + 7), .height = be16(data, off + 5), .marker = static_cast<int>(marker)};
    }
    if (marker == 0xDA || length < 2) return std::nullopt;
    off += 2 + length;
  }
  return std::nullopt;
}

std::optional<PixelSize> jpeg_size(std::string_view data) {
  const std::optional<JpegFrame> frame = jpeg_frame(data);
  if (!frame) return std::nullopt;
  return PixelSize{frame->width, frame->height};
}

}  // namespace pivotta
