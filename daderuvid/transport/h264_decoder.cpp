/*
 * Turns a raw H.264 byte stream, handed over in pieces of any size, into packed BGR pictures.
 * Bytes pass through a parser that cuts them into packets, then the codec, then a scaler that
 * converts each decoded picture to BGR. The parser and codec state live in the decoder object
 * between calls, so pieces must arrive in stream order and the pictures from one call may stem
 * from bytes given earlier. FFmpeg is reached through a table of function pointers filled once per
 * process. A build without FFmpeg has the same members, but they only throw.
 */
#include "daderuvid/transport/h264_decoder.h"

#include "daderuvid/transport/missing_library.h"

#if DADERUVID_HAVE_FFMPEG
#include <array>
#include <climits>
#include <string>

#include <fmt/core.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include "platform/shared_library.h"
#endif

namespace daderuvid {

#if DADERUVID_HAVE_FFMPEG

namespace {

// FFmpeg's libraries are loaded when the first decoder is made, not when the
// program starts: they bring dozens of libraries of their own that nothing else
// needs. The names carry the major versions of the headers built against, so
// the calls below match the library loaded.
#ifdef _WIN32
const std::string AVUTIL = "avutil-" AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR) ".dll";
const std::string AVCODEC = "avcodec-" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) ".dll";
const std::string SWSCALE = "swscale-" AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR) ".dll";
#else
const std::string AVUTIL = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
const std::string AVCODEC = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
const std::string SWSCALE = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
#endif

// The functions the decoder calls, found in the loaded libraries.
struct Ffmpeg {
  // Each type is taken from FFmpeg's own header through decltype, which names the function without
  // calling or linking it. A signature that changes in the headers therefore changes here too.
  decltype(&::av_strerror) strerror = nullptr;
  decltype(&::av_frame_alloc) frame_alloc = nullptr;
  decltype(&::av_frame_free) frame_free = nullptr;
  decltype(&::av_frame_unref) frame_unref = nullptr;
  decltype(&::av_packet_alloc) packet_alloc = nullptr;
  decltype(&::av_packet_free) packet_free = nullptr;
  decltype(&::av_parser_init) parser_init = nullptr;
  decltype(&::av_parser_parse2) parser_parse2 = nullptr;
  decltype(&::av_parser_close) parser_close = nullptr;
  decltype(&::avcodec_find_decoder) find_decoder = nullptr;
  decltype(&::avcodec_alloc_context3) alloc_context3 = nullptr;
  decltype(&::avcodec_free_context) free_context = nullptr;
  decltype(&::avcodec_open2) open2 = nullptr;
  decltype(&::avcodec_send_packet) send_packet = nullptr;
  decltype(&::avcodec_receive_frame) receive_frame = nullptr;
  decltype(&::sws_getCachedContext) get_cached_context = nullptr;
  decltype(&::sws_scale) scale = nullptr;
  decltype(&::sws_freeContext) free_scaler = nullptr;
  std::string failure;  // empty when every library and function was found
};

// The loads are chained: each is tried only if the one before succeeded, so testing the last
// handle covers all three and the reason kept is that of the load that failed. A function lookup
// that fails reports through the same failure text, which the caller must check before using a
// pointer.
Ffmpeg load_ffmpeg() {
  Ffmpeg f;
  std::string why;
  void* util = platform::load_shared_library(AVUTIL, why);
  void* codec = util != nullptr ? platform::load_shared_library(AVCODEC, why) : nullptr;
  void* scale = codec != nullptr ? platform::load_shared_library(SWSCALE, why) : nullptr;
  if (scale == nullptr) {
    f.failure = why;
    return f;
  }
  platform::find_function(util, "av_strerror", f.strerror, f.failure);
  platform::find_function(util, "av_frame_alloc", f.frame_alloc, f.failure);
  platform::find_function(util, "av_frame_free", f.frame_free, f.failure);
  platform::find_function(util, "av_frame_unref", f.frame_unref, f.failure);
  platform::find_function(codec, "av_packet_alloc", f.packet_alloc, f.failure);
  platform::find_function(codec, "av_packet_free", f.packet_free, f.failure);
  platform::find_function(codec, "av_parser_init", f.parser_init, f.failure);
  platform::find_function(codec, "av_parser_parse2", f.parser_parse2, f.failure);
  platform::find_function(codec, "av_parser_close", f.parser_close, f.failure);
  platform::find_function(codec, "avcodec_find_decoder", f.find_decoder, f.failure);
  platform::find_function(codec, "avcodec_alloc_context3", f.alloc_context3, f.failure);
  platform::find_function(codec, "avcodec_free_context", f.free_context, f.failure);
  platform::find_function(codec, "avcodec_open2", f.open2, f.failure);
  platform::find_function(codec, "avcodec_send_packet", f.send_packet, f.failure);
  platform::find_function(codec, "avcodec_receive_frame", f.receive_frame, f.failure);
  platform::find_function(scale, "sws_getCachedContext", f.get_cached_context, f.failure);
  platform::find_function(scale, "sws_scale", f.scale, f.failure);
  platform::find_function(scale, "sws_freeContext", f.free_scaler, f.failure);
  return f;
}

// Loaded once per process, by the first decoder made; a failure stays.
const Ffmpeg& ffmpeg() {
  // The throw stands outside the initialiser, so the static counts as initialised even after a
  // failed load. Later calls throw the same failure again without another attempt.
  static const Ffmpeg loaded = load_ffmpeg();
  if (!loaded.failure.empty()) {
    throw MissingLibraryError("FFmpeg",
                              "the H.264 decoder needs FFmpeg's libavcodec and libswscale (" + AVCODEC + ", " +
                                  SWSCALE + "), which could not be loaded: " + loaded.failure,
                              false);
  }
  return loaded;
}

// The buffer starts zeroed, so the text is terminated whatever the call writes.
std::string av_error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  ffmpeg().strerror(code, text.data(), text.size());
  return text.data();
}

[[noreturn]] void fail(const char* step, int code) {
  throw H264DecodeError(fmt::format("H.264 {} failed: {}", step, av_error_text(code)));
}

}  // namespace

// Owns the FFmpeg objects of one decoder. The table reference comes first: if loading fails, it
// throws before the object exists, and the destructor never runs with missing functions.
struct H264Decoder::Impl {
  const Ffmpeg& av = ffmpeg();
  AVCodecContext* codec = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;  // reused while the pictures keep their size and format

  // Also runs on a half-built decoder, when the H264Decoder constructor throws after impl_ was
  // made. The other free functions accept null; av_parser_close does not, hence its check.
  ~Impl() {
    av.free_scaler(scaler);
    av.frame_free(&frame);
    av.packet_free(&packet);
    if (parser != nullptr) av.parser_close(parser);
    av.free_context(&codec);
  }

  BgrImage to_bgr(const AVFrame& picture) {
    // The call returns the same context while size and format match, and otherwise frees the old
    // one and makes another. The result must replace the stored pointer, even when it is null, or
    // the destructor would free a dead context.
    scaler = av.get_cached_context(scaler, picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                                  picture.width, picture.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (scaler == nullptr) {
      throw H264DecodeError(fmt::format("H.264 picture conversion failed: no conversion from {}x{} format {} to BGR",
                                        picture.width, picture.height, picture.format));
    }
    BgrImage image{picture.width, picture.height, {}};
    // Widened before multiplying so the product is not computed in int. A 1280x720 picture takes
    // 1280 * 720 * 3 = 2764800 bytes, in rows of 3840 bytes with no padding between them.
    image.bgr.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    std::uint8_t* planes[4] = {image.bgr.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.width * 3, 0, 0, 0};
    av.scale(scaler, picture.data, picture.linesize, 0, picture.height, planes, strides);
    return image;
  }

  // Sends one packet, then drains the codec until it asks for more input. One packet may yield no
  // picture or several; draining them all keeps the codec ready to accept the next packet.
  void decode_packet(std::vector<BgrImage>& out) {
    const int sent = av.send_packet(codec, packet);
    if (sent < 0) fail("decoding", sent);
    for (;;) {
      const int got = av.receive_frame(codec, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      if (got < 0) fail("decoding", got);
      out.push_back(to_bgr(*frame));
      av.frame_unref(frame);
    }
  }
};

H264Decoder::H264Decoder() : impl_(std::make_unique<Impl>()) {
  const Ffmpeg& av = impl_->av;
  const AVCodec* h264 = av.find_decoder(AV_CODEC_ID_H264);
  if (h264 == nullptr) throw MissingLibraryError("FFmpeg", "this FFmpeg has no H.264 decoder", false);
  impl_->parser = av.parser_init(h264->id);
  impl_->codec = av.alloc_context3(h264);
  impl_->packet = av.packet_alloc();
  impl_->frame = av.frame_alloc();
  // One check serves all four allocations. Whatever was allocated is released by Impl's destructor
  // as the exception leaves.
  if (impl_->parser == nullptr || impl_->codec == nullptr || impl_->packet == nullptr || impl_->frame == nullptr) {
    throw H264DecodeError("H.264 decoder set-up failed: out of memory");
  }
  // One thread: frame threading would hold back a picture per extra thread, and the
  // stream is small enough for one core.
  impl_->codec->thread_count = 1;
  const int opened = av.open2(impl_->codec, h264, nullptr);
  if (opened < 0) fail("decoder set-up", opened);
}

H264Decoder::~H264Decoder() = default;

// A picture split across calls stays in the parser until its end is recognised, so a call may
// return nothing. Empty input skips the loop and does not flush what is held back.
std::vector<BgrImage> H264Decoder::decode(std::span<const std::uint8_t> data) {
  std::vector<BgrImage> pictures;
  const std::uint8_t* next = data.data();
  std::size_t left = data.size();
  // The parser takes an int length; a larger buffer goes through in pieces.
  while (left > 0) {
    // With 3000000000 bytes left, the first round offers 2147483647; the rest follows in later
    // rounds, as the parser reports what it used.
    const int offered = left > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    std::uint8_t* out = nullptr;
    int out_size = 0;
    const int used = impl_->av.parser_parse2(impl_->parser, impl_->codec, &out, &out_size, next, offered, AV_NOPTS_VALUE,
                                      AV_NOPTS_VALUE, 0);
    if (used < 0) fail("parsing", used);
    // Both values are tested because a round may use no bytes and still deliver a packet. Only a
    // round with neither makes no progress and would loop forever.
    if (used == 0 && out_size == 0) break;  // the parser took nothing and gave nothing
    next += used;
    left -= static_cast<std::size_t>(used);
    if (out_size > 0) {
      // The packet only borrows these bytes, which belong to the parser or to the caller's buffer,
      // so it is decoded before the next parse call can overwrite them.
      impl_->packet->data = out;
      impl_->packet->size = out_size;
      impl_->decode_packet(pictures);
    }
  }
  return pictures;
}

#else  // no FFmpeg in this build

// Left empty but defined, since the unique_ptr holding it needs a complete type to destroy.
struct H264Decoder::Impl {};

H264Decoder::H264Decoder() {
  throw MissingLibraryError("FFmpeg", "the H.264 decoder needs FFmpeg, and this build was made without it", true);
}
H264Decoder::~H264Decoder() = default;
std::vector<BgrImage> H264Decoder::decode(std::span<const std::uint8_t>) {
  throw MissingLibraryError("FFmpeg", "the H.264 decoder needs FFmpeg, and this build was made without it", true);
}

#endif

}  // namespace daderuvid
