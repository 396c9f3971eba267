/*
 * Decodes TIFF bytes held in memory through libtiff functions looked up at run time. decode_tiff
 * hands the library a TiffSource and the small callbacks below, which stand in for a file. The
 * callbacks share that source's offset and a flag for reads past the end, and the flag later
 * decides between cut_short and damaged. The header's size passes through sized() before pixel
 * memory is taken, and the packed pixels are then turned into grey or blue-green-red bytes.
 */
#include "app/imageio/tiff_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/shared_library.h"

namespace pivotta::imageio::detail {

namespace {

// Lives on decode_tiff's stack and only views the caller's bytes, so both must last until the TIFF
// is closed.
struct TiffSource {
  std::string_view data;
  toff_t at = 0;
  bool cut_short = false;  // a read asked for bytes past the end of the data
};

// Gives what is left when less than n remains: with 10 bytes, at 8 and n 4, it copies 2, sets
// cut_short and leaves at on 10.
tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* src = static_cast<TiffSource*>(h);
  if (n <= 0) return 0;
  if (src->at >= src->data.size()) {
    src->cut_short = true;
    return 0;
  }
  const auto take = std::min<std::size_t>(static_cast<std::size_t>(n), src->data.size() - src->at);
  if (take < static_cast<std::size_t>(n)) src->cut_short = true;
  std::memcpy(out, src->data.data() + src->at, take);
  src->at += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) {
  return 0;
}

// The offset is unsigned, so a sum that would wrap is refused with -1 and the position stays put.
// Seeking past the end is allowed; the next read there returns 0 and sets cut_short.
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* src = static_cast<TiffSource*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = src->at;
  if (whence == SEEK_END) base = src->data.size();
  if (offset > std::numeric_limits<toff_t>::max() - base) return static_cast<toff_t>(-1);
  src->at = base + offset;
  return src->at;
}

int tiff_close(thandle_t) {
  return 0;
}

toff_t tiff_size(thandle_t h) {
  return static_cast<TiffSource*>(h)->data.size();
}

// Returning 1 tells libtiff the message is dealt with, which keeps it from the global handlers
// that print to stderr.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

const char* const TIFF_LIBRARY = PIVOTTA_LIBTIFF;

Decoded sized(std::uint64_t width, std::uint64_t height) {
  Decoded d{.fault = Fault::none, .width = width, .height = height};
  // The sides are tested before the product, so width * height is at most 2^40 and cannot
  // overflow. A refused size still carries its width and height.
  if (width == 0 || height == 0) {
    d.fault = Fault::damaged;
  } else if (width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXELS) {
    d.fault = Fault::too_large;
  }
  return d;
}

Decoded failed(Fault fault, const Decoded& size) {
  Decoded d = size;
  d.fault = fault;
  return d;
}

std::optional<Libtiff> load_libtiff(const std::string& file_name, std::string& error) {
  error.clear();
  void* library = platform::load_shared_library(file_name, error);
  if (library == nullptr) return std::nullopt;
  Libtiff f;
  // All lookups share one error string, tested once after the last, so a single missing function
  // rejects the library.
  platform::find_function(library, "TIFFOpenOptionsAlloc", f.open_options_alloc, error);
  platform::find_function(library, "TIFFOpenOptionsFree", f.open_options_free, error);
  platform::find_function(library, "TIFFOpenOptionsSetErrorHandlerExtR", f.set_error_handler, error);
  platform::find_function(library, "TIFFOpenOptionsSetWarningHandlerExtR", f.set_warning_handler, error);
  platform::find_function(library, "TIFFClientOpenExt", f.client_open, error);
  platform::find_function(library, "TIFFGetField", f.get_field, error);
  platform::find_function(library, "TIFFReadRGBAImageOriented", f.read_rgba_image, error);
  platform::find_function(library, "TIFFClose", f.close, error);
  if (!error.empty()) return std::nullopt;
  return f;
}

const Libtiff* libtiff() {
  // A function's static is initialized once even when several threads arrive together; a failed
  // load is kept as an empty optional.
  static const std::optional<Libtiff> loaded = [] {
    std::string error;
    return load_libtiff(TIFF_LIBRARY, error);
  }();
  return loaded ? &*loaded : nullptr;
}

Decoded decode_tiff(const Libtiff* tiff, std::string_view data, Channels want, Picture& into) {
  if (tiff == nullptr) return failed(Fault::no_decoder);
  TIFFOpenOptions* options = tiff->open_options_alloc();
  if (options == nullptr) return failed(Fault::damaged);
  tiff->set_error_handler(options, tiff_quiet, nullptr);
  tiff->set_warning_handler(options, tiff_quiet, nullptr);
  TiffSource source{data, 0};
  // The m in the mode turns off memory mapping, which is why the two mapping callbacks can be
  // null.
  TIFF* tif = tiff->client_open("memory", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close,
                                tiff_size, nullptr, nullptr, options);
  // libtiff copies the handlers while opening, so the options can go at once, whether or not the
  // open worked.
  tiff->open_options_free(options);
  if (tif == nullptr) return failed(source.cut_short ? Fault::cut_short : Fault::damaged);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Starts as damaged, so a header without a width or height needs no branch of its own.
  Decoded size = failed(Fault::damaged);
  if (tiff->get_field(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
      tiff->get_field(tif, TIFFTAG_IMAGELENGTH, &height) == 1) {
    size = sized(width, height);
  }
  std::vector<std::uint32_t> rgba;
  bool ok = size.fault == Fault::none;
  if (ok) {
    rgba.resize(static_cast<std::size_t>(width) * height);
    // Stopping at the first error: a strip that cannot be read is a fault of
    // the picture, not a stripe to leave blank.
    ok = tiff->read_rgba_image(tif, width, height, rgba.data(), ORIENTATION_TOPLEFT, 1) == 1;
  }
  tiff->close(tif);
  // Must come before the !ok test, which would report an oversized picture as damaged.
  if (size.fault == Fault::too_large) return size;
  if (!ok) return failed(source.cut_short ? Fault::cut_short : Fault::damaged, size);
  const int channels = static_cast<int>(want);
  // Every failure has returned by now, so `into` is left untouched unless the decode succeeded.
  into.reshape(static_cast<int>(width), static_cast<int>(height), channels);
  std::uint8_t* out = into.data();
  for (const std::uint32_t px : rgba) {
    const unsigned r = TIFFGetR(px);
    const unsigned g = TIFFGetG(px);
    const unsigned b = TIFFGetB(px);
    // The grey weights add up to 16384, which the shift by 14 divides out, and 1 << 13 rounds to
    // nearest: white gives 255, pure red 76.
    if (want == Channels::grey) {
      *out++ = static_cast<std::uint8_t>((b * 1868 + g * 9617 + r * 4899 + (1 << 13)) >> 14);
    } else {
      *out++ = static_cast<std::uint8_t>(b);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(r);
    }
  }
  return size;
}

}  // namespace pivotta::imageio::detail
