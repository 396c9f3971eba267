#pragma once
// Image files for the tests, made and read without OpenCV's codecs: JPEG through
// libjpeg-turbo with the settings of a plain encoder (4:2:0 chroma, no optimised
// tables), TIFF through libtiff (uncompressed, one strip per row band), PNG and
// every decode through the program's own app/imageio.

#include <cstdint>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

namespace pivotta::testing {

// An 8-bit grey (CV_8UC1) or blue-green-red (CV_8UC3) picture as JPEG at
// `quality` (1 to 100), progressive when asked. Throws std::runtime_error when the
// picture has another type.
std::string jpeg_of(const cv::Mat& picture, int quality = 95, bool progressive = false);

// A four-ink (CV_8UC4, cyan-magenta-yellow-black) picture as a CMYK JPEG at
// `quality`; libjpeg stores it with an Adobe marker, inverted. Throws
// std::runtime_error when the picture has another type.
std::string cmyk_jpeg_of(const cv::Mat& inks, int quality = 95);

// The same pictures as PNG (app/imageio's encoder) and as uncompressed TIFF.
std::string png_of(const cv::Mat& picture);
std::string tiff_of(const cv::Mat& picture);

// A few bytes that claim a picture of width x height: a PNG's signature and
// header (with its checksum) and no pixel data; a TIFF's header and first
// directory (8-bit grey, one strip) and no pixel data; a JPEG (made small)
// whose frame header is patched to that size. A decoder must refuse them from
// the header alone when the size is too large.
std::string png_claiming(std::uint32_t width, std::uint32_t height);
std::string tiff_claiming(std::uint32_t width, std::uint32_t height);
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height);

// Bytes decoded as grey (CV_8UC1) or colour (CV_8UC3, blue-green-red); an empty
// matrix when they do not decode.
cv::Mat decoded_grey(std::string_view bytes);
cv::Mat decoded_colour(std::string_view bytes);

}  // namespace pivotta::testing
