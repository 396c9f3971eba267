#pragma once
// The TIFF part of app/imageio/image_io.h, apart for image_io.cpp and its tests:
// libtiff is loaded by its C interface at the first TIFF picture, not when the
// program starts (it brings Lerc, JBIG, WebP and libdeflate, which nothing else
// needs), and the picture is decoded through the functions found in it. The
// size checks that every format's decoder shares are here too. Any thread; no
// time is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tiffio.h>

#include "app/imageio/image_io.h"

namespace pivotta::imageio::detail {

// The longest side a picture may have.
inline constexpr std::uint64_t MAX_SIDE = 1U << 20;

// The size a header gives, refused as too large (more than MAX_PIXELS, or a side
// over MAX_SIDE) before any memory is taken for it; a side of 0 is damaged data.
Decoded sized(std::uint64_t width, std::uint64_t height);

// `fault`, with the size of `size`.
Decoded failed(Fault fault, const Decoded& size = {});

// The file name of the libtiff this build was made against ("libtiff.so.6").
extern const char* const TIFF_LIBRARY;

// The functions of libtiff the decoder calls.
struct Libtiff {
  decltype(&::TIFFOpenOptionsAlloc) open_options_alloc = nullptr;
  decltype(&::TIFFOpenOptionsFree) open_options_free = nullptr;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) set_error_handler = nullptr;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) set_warning_handler = nullptr;
  decltype(&::TIFFClientOpenExt) client_open = nullptr;
  decltype(&::TIFFGetField) get_field = nullptr;
  decltype(&::TIFFReadRGBAImageOriented) read_rgba_image = nullptr;
  decltype(&::TIFFClose) close = nullptr;
};

// The library of that file name with every function above; none when it cannot
// be loaded or lacks one, `error` then saying why.
std::optional<Libtiff> load_libtiff(const std::string& file_name, std::string& error);

// The process's libtiff (TIFF_LIBRARY), loaded by the first call; none when it
// cannot be loaded, and then for the rest of the process.
const Libtiff* libtiff();

// TIFF bytes decoded through `tiff` into `into` as decode() does; Fault::no_decoder
// without a library.
Decoded decode_tiff(const Libtiff* tiff, std::string_view data, Channels want, Picture& into);

}  // namespace pivotta::imageio::detail
