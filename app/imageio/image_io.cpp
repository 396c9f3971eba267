#include "app/imageio/image_io.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace pivotta::imageio {

namespace {

// Larger pictures are refused before any memory is taken for them.
constexpr std::uint64_t MAX_PIXELS = 1ULL << 30;

bool fits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= 1U << 20 && height <= 1U << 20 && width * height <= MAX_PIXELS;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
};

void jpeg_fail(j_common_ptr info) { std::longjmp(static_cast<JpegError*>(info->client_data)->jump, 1); }

// Warnings (data that ends early, a bad Huffman code) are not failures; the
// decoder fills what it could not read. Nothing is printed.
void jpeg_quiet(j_common_ptr) {}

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

// Everything that lives across the jump is plain data owned by the caller.
bool decode_jpeg_into(jpeg_decompress_struct& info, JpegError& error, std::string_view data, Channels want,
                      Picture& into, std::vector<std::uint8_t>& row) {
  if (setjmp(error.jump) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  const bool cmyk = info.num_components == 4;
  if (cmyk) {
    info.out_color_space = JCS_CMYK;
  } else {
    info.out_color_space = want == Channels::grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  }
  if (!fits(info.image_width, info.image_height)) return false;
  jpeg_start_decompress(&info);
  const int channels = static_cast<int>(want);
  into.reshape(static_cast<int>(info.output_width), static_cast<int>(info.output_height), channels);
  if (cmyk) row.resize(static_cast<std::size_t>(info.output_width) * 4);
  while (info.output_scanline < info.output_height) {
    std::uint8_t* line = into.data() + static_cast<std::size_t>(info.output_scanline) * into.row_bytes();
    JSAMPROW target = cmyk ? row.data() : line;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) return false;
    if (cmyk) cmyk_to(row.data(), line, into.width(), want);
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool decode_jpeg(std::string_view data, Channels want, Picture& into) {
  jpeg_decompress_struct info{};
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  error.mgr.output_message = jpeg_quiet;
  info.client_data = &error;
  std::vector<std::uint8_t> row;
  const bool ok = decode_jpeg_into(info, error, data, want, into, row);
  jpeg_destroy_decompress(&info);
  return ok;
}

// ---------------------------------------------------------------- PNG

struct PngSource {
  std::string_view data;
  std::size_t at = 0;
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->data.size() - src->at) png_error(png, "the PNG data ends early");
  std::memcpy(out, src->data.data() + src->at, n);
  src->at += n;
}

void png_quiet(png_structp, png_const_charp) {}

void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool decode_png_into(png_structp png, png_infop info, Channels want, Picture& into,
                     std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  if (!fits(width, height)) return false;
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
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = static_cast<int>(want);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * static_cast<png_size_t>(channels)) return false;
  into.reshape(static_cast<int>(width), static_cast<int>(height), channels);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = into.data() + static_cast<std::size_t>(y) * into.row_bytes();
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

bool decode_png(std::string_view data, Channels want, Picture& into) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{data, 0};
  png_set_read_fn(png, &source, png_read_bytes);
  std::vector<png_bytep> rows;
  const bool ok = decode_png_into(png, info, want, into, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

// ---------------------------------------------------------------- TIFF

struct TiffSource {
  std::string_view data;
  toff_t at = 0;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* src = static_cast<TiffSource*>(h);
  if (n <= 0 || src->at >= src->data.size()) return 0;
  const auto take = std::min<std::size_t>(static_cast<std::size_t>(n), src->data.size() - src->at);
  std::memcpy(out, src->data.data() + src->at, take);
  src->at += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* src = static_cast<TiffSource*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = src->at;
  if (whence == SEEK_END) base = src->data.size();
  if (offset > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
  src->at = base + offset;
  return src->at;
}

int tiff_close(thandle_t) { return 0; }

toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->data.size(); }

int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool decode_tiff(std::string_view data, Channels want, Picture& into) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, nullptr);
  TiffSource source{data, 0};
  TIFF* tif = TIFFClientOpenExt("memory", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                nullptr, nullptr, options);
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) return false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
            fits(width, height);
  std::vector<std::uint32_t> rgba;
  if (ok) {
    rgba.resize(static_cast<std::size_t>(width) * height);
    ok = TIFFReadRGBAImageOriented(tif, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  TIFFClose(tif);
  if (!ok) return false;
  const int channels = static_cast<int>(want);
  into.reshape(static_cast<int>(width), static_cast<int>(height), channels);
  std::uint8_t* out = into.data();
  for (const std::uint32_t px : rgba) {
    const unsigned r = TIFFGetR(px);
    const unsigned g = TIFFGetG(px);
    const unsigned b = TIFFGetB(px);
    if (want == Channels::grey) {
      *out++ = static_cast<std::uint8_t>((b * 1868 + g * 9617 + r * 4899 + (1 << 13)) >> 14);
    } else {
      *out++ = static_cast<std::uint8_t>(b);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(r);
    }
  }
  return true;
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

bool decode(std::string_view data, Channels want, Picture& into) {
  const std::optional<Format> format = format_of(data);
  bool ok = false;
  if (format == Format::jpeg) ok = decode_jpeg(data, want, into);
  if (format == Format::png) ok = decode_png(data, want, into);
  if (format == Format::tiff) ok = decode_tiff(data, want, into);
  if (!ok) into.clear();
  return ok;
}

}  // namespace pivotta::imageio
