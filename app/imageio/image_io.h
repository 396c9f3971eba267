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
// allocates once. A picture is decoded whole or refused with what is wrong
// with it: no bytes, no known format, damaged data, data that ends early (a
// copy cut short: libjpeg would fill the missing rows grey and a mask would
// take them for the object), or more pixels than any camera makes, which is
// refused from the header before any memory is taken. libtiff is loaded at the
// first TIFF, not at the program's start; a TIFF is refused when it cannot be
// loaded. Pure functions otherwise; any thread. Nothing here reads time.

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

// The most pixels a picture may have: 160,000,000, above the largest sensor a
// camera takes one shot with (151 megapixels, 14204 x 10652) and about a sixth
// of the 2^30 a crafted file can claim in a few bytes. Pictures hold one to
// three bytes a pixel, so one decode takes at most 480 MB.
inline constexpr std::uint64_t MAX_PIXELS = 160'000'000;

enum class Fault {
  none,
  empty,       // no bytes at all
  not_image,   // no JPEG, PNG or TIFF signature
  damaged,     // the data does not decode, or decodes with corrupt parts
  cut_short,   // the data ends before the picture does
  too_large,   // more than MAX_PIXELS, or more than 2^20 on a side
  no_decoder,  // a TIFF, and libtiff could not be loaded
};

// What a decode found; true when the picture is whole.
struct Decoded {
  Fault fault = Fault::none;
  // The size the header gives (0 when it was not read).
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  explicit operator bool() const { return fault == Fault::none; }
  // What is wrong, for the user after a file name: "is empty", "ends early
  // (the file is cut short)" ...; empty for a whole picture.
  std::string reason() const;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

// Decodes JPEG, PNG or TIFF bytes into `into`. On any fault `into` is left
// empty. A JPEG that libjpeg reads with its data ending early or corrupt
// (its warnings) is refused, not filled in.
Decoded decode(std::string_view data, Channels want, Picture& into);

// A box in pixels; a width or height of 0 or less is no box.
struct Box {
  int width = 0;
  int height = 0;
};

// As decode(), at the least size the format's decoder can make that still
// covers the picture fitted into `box` with its aspect kept: a JPEG at k/8 of
// its size (rounded up) for the least k from 1 to 8 that does, through
// libjpeg's own scaling (never above its own size); a PNG or TIFF whole. The
// result is the picture at its own size without a box, or when the fit would
// enlarge it. Decoded's width and height stay the stored size, so a picture
// came out reduced when `into` is narrower. For showing a photo on screen.
Decoded decode_covering(std::string_view data, Channels want, const Box& box, Picture& into);

// Whether the bytes hold a whole picture, at the least cost the format allows:
// a JPEG is decoded at an eighth of its size (every byte of its data is still
// read), a PNG a row at a time. For checking many files.
Decoded check(std::string_view data);

// `height` rows of `width` pixels, `channels` 1 (grey) or 3 (blue-green-red),
// rows `stride` bytes apart, as PNG: 8 bits per sample, every row filtered by
// the left neighbour ("sub"), deflated at level 1 with run-length matching, one
// IDAT chunk per 8 KiB: the bytes libpng writes with those settings. None when
// libpng would refuse the size (over 1,000,000 pixels on a side) or a row is
// longer than `stride`.
std::optional<std::string> encode_png(const std::uint8_t* pixels, int width, int height, int channels,
                                      std::size_t stride);

}  // namespace pivotta::imageio
