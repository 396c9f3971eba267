#pragma once
// Image files in memory: JPEG, PNG and TIFF bytes decoded to 8-bit greyscale or
// 8-bit blue-green-red pixels as they are stored (an EXIF orientation is never
// applied), and 8-bit greyscale or colour pixels encoded as PNG (zlib deflates;
// the filter, checksum and chunks are our own, laid out as libpng lays them).
//
// The greyscale of a colour JPEG is its decoder's luma channel; of a colour PNG,
// libpng's conversion with the weights 0.299, 0.587 and 0.114; of a colour TIFF,
// the same weights in 14-bit fixed point. 16-bit samples are cut to 8 bits,
// palettes expanded and alpha dropped.
//
// A decode writes into a caller's buffer, which keeps its memory from one
// picture to the next, so a thread that decodes many photos of one size
// allocates once. Pure functions otherwise; any thread. Nothing here reads time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pivotta::imageio {

enum class Channels { grey = 1, bgr = 3 };

// Rows packed, top row first; `channels` bytes per pixel (1 grey, 3 blue-green-red).
class Picture {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::size_t row_bytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_); }
  std::uint8_t* data() { return pixels_.get(); }
  const std::uint8_t* data() const { return pixels_.get(); }

  // Makes it width x height x channels, keeping the memory when it is large
  // enough. The pixels' values are left as they were (not cleared).
  void reshape(int width, int height, int channels);
  void clear() { width_ = height_ = 0; }

 private:
  int width_ = 0;
  int height_ = 0;
  int channels_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<std::uint8_t[]> pixels_{};
};

enum class Format { jpeg, png, tiff };

// The format the bytes' signature names; none for anything else.
std::optional<Format> format_of(std::string_view data);

// Decodes JPEG, PNG or TIFF bytes into `into`. False, `into` left empty, when the
// bytes are of no such format or do not decode. A JPEG whose data ends early
// decodes with its missing part grey, as libjpeg fills it.
bool decode(std::string_view data, Channels want, Picture& into);

// `height` rows of `width` pixels, `channels` 1 (grey) or 3 (blue-green-red),
// rows `stride` bytes apart, as PNG: 8 bits per sample, every row filtered by
// the left neighbour ("sub"), deflated at level 1 with run-length matching, one
// IDAT chunk per 8 KiB: the bytes libpng writes with those settings. None when
// libpng would refuse the size (over 1,000,000 pixels on a side) or a row is
// longer than `stride`.
std::optional<std::string> encode_png(const std::uint8_t* pixels, int width, int height, int channels,
                                      std::size_t stride);

}  // namespace pivotta::imageio
