#include "app/imageio/image_io.h"

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

// jpeglib.h before jerror.h, which numbers its messages for it.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "app/imageio/tiff_decoder.h"

namespace pivotta::imageio {

namespace {

using detail::failed;
using detail::sized;

// ---------------------------------------------------------------- JPEG

struct JpegError {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  bool cut_short = false;  // libjpeg met the end of the data
  bool corrupt = false;    // libjpeg met data it could not decode
};

void jpeg_fail(j_common_ptr info) { std::longjmp(static_cast<JpegError*>(info->client_data)->jump, 1); }

// libjpeg says what it filled in by warnings (level -1) and goes on; nothing
// is printed. The warnings that mean missing or wrong pixels make the picture
// refused; those about odd but harmless data (extraneous bytes between
// markers, an unknown JFIF revision or colour transform) do not.
void jpeg_note(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* error = static_cast<JpegError*>(info->client_data);
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
      error->cut_short = true;
      break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
      error->corrupt = true;
      break;
    default:
      break;
  }
}

// Blue, green, red from the four inks the decoder gives (Adobe's files store them
// inverted, as most CMYK JPEGs are).
void cmyk_to(const std::uint8_t* cmyk, std::uint8_t* out, int width, Channels want) {
  for (int x = 0; x < width; ++x, cmyk += 4) {
    const int k = cmyk[3];
    const int b = cmyk[2] * k / 255;
    const int g = cmyk[1] * k / 255;
    const int r = cmyk[0] * k / 255;
    if (want == Channels::grey) {
      *out++ = static_cast<std::uint8_t>((b * 1868 + g * 9617 + r * 4899 + (1 << 13)) >> 14);
    } else {
      *out++ = static_cast<std::uint8_t>(b);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(r);
    }
  }
}

// The outcome of a JPEG decode apart from its warnings; everything that lives
// across the jump is plain data owned by the caller.
enum class JpegRun { done, failed, too_large };

// The least k (1 to 8) for which k/8 of a width x height picture still covers
// that picture fitted into box_width x box_height (aspect kept): k/8 at least
// the fit's scale on the side that decides it. 8 without a box, or when the
// fit would enlarge.
int eighths_covering(std::uint64_t width, std::uint64_t height, int box_width, int box_height) {
  if (box_width <= 0 || box_height <= 0 || width == 0 || height == 0) return 8;
  const auto up = [](std::uint64_t num, std::uint64_t den) { return (num + den - 1) / den; };
  const std::uint64_t k = std::min(up(8 * static_cast<std::uint64_t>(box_width), width),
                                   up(8 * static_cast<std::uint64_t>(box_height), height));
  return static_cast<int>(std::clamp<std::uint64_t>(k, 1, 8));
}

// How large a JPEG is decoded: `eighths` of its size (1 to 8), or, when that
// is 0, the least that covers `box`.
struct JpegScale {
  int eighths = 8;
  Box box{};
};

JpegRun decode_jpeg_into(jpeg_decompress_struct& info, JpegError& error, std::string_view data, Channels want,
                         const JpegScale& scale, Picture& into, std::vector<std::uint8_t>& row, Decoded& size) {
  if (setjmp(error.jump) != 0) return JpegRun::failed;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return JpegRun::failed;
  size = sized(info.image_width, info.image_height);
  if (size.fault == Fault::too_large) return JpegRun::too_large;
  if (size.fault != Fault::none) return JpegRun::failed;
  const bool cmyk = info.num_components == 4;
  if (cmyk) {
    info.out_color_space = JCS_CMYK;
  } else {
    info.out_color_space = want == Channels::grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  }
  // The decoder's own scaling: its reduced inverse transforms read every
  // coefficient but make only the pixels asked for.
  const int eighths = scale.eighths > 0
                          ? scale.eighths
                          : eighths_covering(info.image_width, info.image_height, scale.box.width, scale.box.height);
  info.scale_num = static_cast<unsigned int>(eighths);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  const int channels = static_cast<int>(want);
  into.reshape(static_cast<int>(info.output_width), static_cast<int>(info.output_height), channels);
  if (cmyk) row.resize(static_cast<std::size_t>(info.output_width) * 4);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* line = into.data() + static_cast<std::size_t>(info.output_scanline) * into.row_bytes();
    JSAMPROW target = cmyk ? row.data() : line;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) return JpegRun::failed;
    if (cmyk) cmyk_to(row.data(), line, into.width(), want);
  }
  jpeg_finish_decompress(&info);
  return JpegRun::done;
}

Decoded decode_jpeg(std::string_view data, Channels want, const JpegScale& scale, Picture& into) {
  jpeg_decompress_struct info{};
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  error.mgr.emit_message = jpeg_note;
  info.client_data = &error;
  std::vector<std::uint8_t> row;
  Decoded size;
  const JpegRun run = decode_jpeg_into(info, error, data, want, scale, into, row, size);
  jpeg_destroy_decompress(&info);
  if (run == JpegRun::too_large) return size;
  // The end of the data explains whatever else went wrong after it.
  if (error.cut_short) return failed(Fault::cut_short, size);
  if (run == JpegRun::failed || error.corrupt) return failed(Fault::damaged, size);
  return size;
}

// ---------------------------------------------------------------- PNG

struct PngSource {
  std::string_view data;
  std::size_t at = 0;
  bool cut_short = false;  // a read went past the end of the data
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->data.size() - src->at) {
    src->cut_short = true;
    png_error(png, "the PNG data ends early");
  }
  std::memcpy(out, src->data.data() + src->at, n);
  src->at += n;
}

void png_quiet(png_structp, png_const_charp) {}

void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// With `one_row` the picture is read a row at a time into the first row of
// `into` (a check: every row decoded, one kept).
bool decode_png_into(png_structp png, png_infop info, Channels want, bool one_row, Picture& into,
                     std::vector<png_bytep>& rows, Decoded& size) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  size = sized(width, height);
  if (size.fault != Fault::none) return false;
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth < 8 && type != PNG_COLOR_TYPE_GRAY) png_set_packing(png);
  png_set_strip_alpha(png);
  const bool colour = (type & PNG_COLOR_MASK_COLOR) != 0;
  if (want == Channels::grey && colour) png_set_rgb_to_gray(png, 1, 0.299, 0.587);
  if (want == Channels::bgr) {
    if (!colour) png_set_gray_to_rgb(png);
    png_set_bgr(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = static_cast<int>(want);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * static_cast<png_size_t>(channels)) {
    size.fault = Fault::damaged;
    return false;
  }
  if (one_row) {
    into.reshape(static_cast<int>(width), 1, channels);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, into.data(), nullptr);
    }
  } else {
    into.reshape(static_cast<int>(width), static_cast<int>(height), channels);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = into.data() + static_cast<std::size_t>(y) * into.row_bytes();
    png_read_image(png, rows.data());
  }
  png_read_end(png, nullptr);
  return true;
}

// The size in the header chunk, which a PNG must begin with. libpng reads on
// past it before it tells the size, so a file of a few bytes claiming a huge
// picture is refused here, before libpng takes any memory for it.
std::optional<Decoded> png_header_size(std::string_view data) {
  if (data.size() < 24 || data.substr(12, 4) != "IHDR") return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(data[at + i]);
    return v;
  };
  return sized(be32(16), be32(20));
}

Decoded decode_png(std::string_view data, Channels want, bool one_row, Picture& into) {
  const std::optional<Decoded> header = png_header_size(data);
  if (header && header->fault == Fault::too_large) return *header;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  if (png == nullptr) return failed(Fault::damaged);
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return failed(Fault::damaged);
  }
  PngSource source{data, 0};
  png_set_read_fn(png, &source, png_read_bytes);
  std::vector<png_bytep> rows;
  Decoded size = header.value_or(Decoded{});
  const bool ok = decode_png_into(png, info, want, one_row, into, rows, size);
  png_destroy_read_struct(&png, &info, nullptr);
  if (ok) return size;
  if (size.fault == Fault::too_large) return size;
  return failed(source.cut_short ? Fault::cut_short : Fault::damaged, size);
}

// With `cheap` a JPEG is decoded at an eighth of its size (the least libjpeg
// makes) and a PNG a row at a time; otherwise a JPEG covers `box`.
Decoded decode_any(std::string_view data, Channels want, bool cheap, const Box& box, Picture& into) {
  Decoded d;
  if (data.empty()) {
    d.fault = Fault::empty;
  } else if (const std::optional<Format> format = format_of(data); !format) {
    d.fault = Fault::not_image;
  } else if (*format == Format::jpeg) {
    d = decode_jpeg(data, want, cheap ? JpegScale{.eighths = 1} : JpegScale{.eighths = 0, .box = box}, into);
  } else if (*format == Format::png) {
    d = decode_png(data, want, cheap, into);
  } else {
    d = detail::decode_tiff(detail::libtiff(), data, want, into);
  }
  if (!d) into.clear();
  return d;
}

}  // namespace

void Picture::reshape(int width, int height, int channels) {
  const std::size_t need =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
  if (need > capacity_) {
    pixels_.reset();
    pixels_.reset(new std::uint8_t[need]);
    capacity_ = need;
  }
  width_ = width;
  height_ = height;
  channels_ = channels;
}

std::optional<Format> format_of(std::string_view data) {
  if (data.size() >= 3 && data.substr(0, 3) == "\xFF\xD8\xFF") return Format::jpeg;
  if (data.size() >= 8 && data.substr(0, 8) == "\x89PNG\r\n\x1A\n") return Format::png;
  if (data.size() >= 4 && (data.substr(0, 4) == std::string_view("II*\0", 4) ||
                           data.substr(0, 4) == std::string_view("MM\0*", 4))) {
    return Format::tiff;
  }
  return std::nullopt;
}

std::string Decoded::reason() const {
  switch (fault) {
    case Fault::none:
      return {};
    case Fault::empty:
      return "is empty";
    case Fault::not_image:
      return "is not a JPEG, PNG or TIFF image";
    case Fault::damaged:
      return "is damaged (its image data does not decode)";
    case Fault::cut_short:
      return "ends early (the file is cut short)";
    case Fault::too_large:
      return "is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels, more than any camera makes (at most " + std::to_string(MAX_PIXELS / 1'000'000) +
             " million)";
    case Fault::no_decoder:
      return std::string("is a TIFF image, and libtiff (") + detail::TIFF_LIBRARY +
             "), which reads those, could not be loaded";
  }
  return {};
}

Decoded decode(std::string_view data, Channels want, Picture& into) {
  return decode_any(data, want, /*cheap=*/false, Box{}, into);
}

Decoded decode_covering(std::string_view data, Channels want, const Box& box, Picture& into) {
  return decode_any(data, want, /*cheap=*/false, box, into);
}

Decoded check(std::string_view data) {
  Picture scratch;
  return decode_any(data, Channels::grey, /*cheap=*/true, Box{}, scratch);
}

}  // namespace pivotta::imageio
