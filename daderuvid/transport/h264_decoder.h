#pragma once
// Turns the Vision Module's H.264 picture stream into BGR pictures.
//
// The decoder keeps its parser and decoder state between calls and is used by one
// thread at a time. FFmpeg is optional in the build (PIVOTTA_WITH_FFMPEG) and is
// loaded from the system when the first decoder is made; without it in the build,
// or when its libraries cannot be loaded, the constructor throws
// MissingLibraryError.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace daderuvid {

// One decoded picture: `height` rows of `width` pixels, top row first, each pixel
// three bytes in the order blue, green, red.
struct BgrImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;  // width * height * 3 bytes

  bool operator==(const BgrImage&) const = default;
};

// libavcodec refused the stream's bytes; the text names the step and libavcodec's
// reason. Callers end their picture sequence on it.
class H264DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class H264Decoder {
 public:
  // Opens libavcodec's H.264 decoder and its byte-stream parser.
  H264Decoder();
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // `data`: the next bytes of an Annex B byte stream (NAL units with start codes),
  // the sequence and picture parameter sets in front of the first frame. Returns
  // the pictures that became available, in decoding order, possibly none: the
  // parser holds a frame until the next one begins. Nothing is ever flushed.
  std::vector<BgrImage> decode(std::span<const std::uint8_t> data);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace daderuvid
