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
#include <libswscale/swscale.h>
}
#endif

namespace daderuvid {

#if DADERUVID_HAVE_FFMPEG

namespace {

std::string av_error_text(int code) {
  std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
  av_strerror(code, text.data(), text.size());
  return text.data();
}

[[noreturn]] void fail(const char* step, int code) {
  throw H264DecodeError(fmt::format("H.264 {} failed: {}", step, av_error_text(code)));
}

}  // namespace

struct H264Decoder::Impl {
  AVCodecContext* codec = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;  // reused while the pictures keep their size and format

  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    av_parser_close(parser);
    avcodec_free_context(&codec);
  }

  BgrImage to_bgr(const AVFrame& picture) {
    scaler = sws_getCachedContext(scaler, picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                                  picture.width, picture.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (scaler == nullptr) {
      throw H264DecodeError(fmt::format("H.264 picture conversion failed: no conversion from {}x{} format {} to BGR",
                                        picture.width, picture.height, picture.format));
    }
    BgrImage image{picture.width, picture.height, {}};
    image.bgr.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    std::uint8_t* planes[4] = {image.bgr.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.width * 3, 0, 0, 0};
    sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, planes, strides);
    return image;
  }

  void decode_packet(std::vector<BgrImage>& out) {
    const int sent = avcodec_send_packet(codec, packet);
    if (sent < 0) fail("decoding", sent);
    for (;;) {
      const int got = avcodec_receive_frame(codec, frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      if (got < 0) fail("decoding", got);
      out.push_back(to_bgr(*frame));
      av_frame_unref(frame);
    }
  }
};

H264Decoder::H264Decoder() : impl_(std::make_unique<Impl>()) {
  const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (h264 == nullptr) throw MissingLibraryError("FFmpeg", "this FFmpeg has no H.264 decoder");
  impl_->parser = av_parser_init(h264->id);
  impl_->codec = avcodec_alloc_context3(h264);
  impl_->packet = av_packet_alloc();
  impl_->frame = av_frame_alloc();
  if (impl_->parser == nullptr || impl_->codec == nullptr || impl_->packet == nullptr || impl_->frame == nullptr) {
    throw H264DecodeError("H.264 decoder set-up failed: out of memory");
  }
  // One thread: frame threading would hold back a picture per extra thread, and the
  // stream is small enough for one core.
  impl_->codec->thread_count = 1;
  const int opened = avcodec_open2(impl_->codec, h264, nullptr);
  if (opened < 0) fail("decoder set-up", opened);
}

H264Decoder::~H264Decoder() = default;

std::vector<BgrImage> H264Decoder::decode(std::span<const std::uint8_t> data) {
  std::vector<BgrImage> pictures;
  const std::uint8_t* next = data.data();
  std::size_t left = data.size();
  // The parser takes an int length; a larger buffer goes through in pieces.
  while (left > 0) {
    const int offered = left > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
    std::uint8_t* out = nullptr;
    int out_size = 0;
    const int used = av_parser_parse2(impl_->parser, impl_->codec, &out, &out_size, next, offered, AV_NOPTS_VALUE,
                                      AV_NOPTS_VALUE, 0);
    if (used < 0) fail("parsing", used);
    if (used == 0 && out_size == 0) break;  // the parser took nothing and gave nothing
    next += used;
    left -= static_cast<std::size_t>(used);
    if (out_size > 0) {
      impl_->packet->data = out;
      impl_->packet->size = out_size;
      impl_->decode_packet(pictures);
    }
  }
  return pictures;
}

#else  // no FFmpeg in this build

struct H264Decoder::Impl {};

H264Decoder::H264Decoder() {
  throw MissingLibraryError("FFmpeg", "the H.264 decoder needs FFmpeg, and this build was made without it");
}
H264Decoder::~H264Decoder() = default;
std::vector<BgrImage> H264Decoder::decode(std::span<const std::uint8_t>) {
  throw MissingLibraryError("FFmpeg", "the H.264 decoder needs FFmpeg, and this build was made without it");
}

#endif

}  // namespace daderuvid
