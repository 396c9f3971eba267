/*
 * Encodes 8-bit pictures into JPEG, PNG and TIFF bytes in memory and decodes bytes back into
 * matrices. The encoding functions check the pixel type before a library sees the picture and
 * throw when encoding fails, while the decoding ones return an empty matrix. The claiming
 * functions write a header by hand, or patch a real one, so that a tiny file states a size of the
 * caller's choice.
 */
#include "tests/support/app/image_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "app/imageio/image_io.h"

namespace pivotta::testing {

namespace {

void need_8bit(const cv::Mat& picture) {
  if (picture.type() != CV_8UC1 && picture.type() != CV_8UC3) {
    throw std::runtime_error("only 8-bit grey or colour pictures are written");
  }
}

struct JpegError {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
};

// libjpeg's own error_exit ends the process, and a replacement must not return to the library
// either, so this one jumps back to the setjmp in jpeg_into, which then returns false.
void jpeg_fail(j_common_ptr info) { std::longjmp(static_cast<JpegError*>(info->client_data)->jump, 1); }

// longjmp skips destructors, so no object that owns something may live in this function. info,
// which has to be destroyed after a failure too, belongs to the caller.
bool jpeg_into(jpeg_compress_struct& info, JpegError& error, const cv::Mat& picture, int quality, bool progressive,
               unsigned char*& out, unsigned long& size) {
  if (setjmp(error.jump) != 0) return false;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(picture.cols);
  info.image_height = static_cast<JDIMENSION>(picture.rows);
  info.input_components = picture.channels();
  // JCS_EXT_BGR is libjpeg-turbo's extension for blue-first rows, so colour rows go in as OpenCV
  // holds them, without a swap.
  info.in_color_space = picture.channels() == 1 ? JCS_GRAYSCALE : picture.channels() == 4 ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.ptr<std::uint8_t>(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

cv::Mat decoded(std::string_view bytes, imageio::Channels want) {
  imageio::Picture picture;
  if (!imageio::decode(bytes, want, picture)) return {};
  // The inner matrix only borrows picture's memory, which is gone when this function returns; the
  // clone gives the result pixels of its own.
  return cv::Mat(picture.height(), picture.width(), want == imageio::Channels::grey ? CV_8UC1 : CV_8UC3,
                 picture.data())
      .clone();
}

struct TiffSink {
  std::string bytes;
  toff_t at = 0;
};

tmsize_t tiff_read(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t tiff_write(thandle_t h, void* data, tmsize_t n) {
  auto* sink = static_cast<TiffSink*>(h);
  const auto count = static_cast<std::size_t>(n);
  // A write past the end grows the string, one inside it overwrites, as when libtiff goes back to
  // fill in an offset. With 8 bytes held, 4 bytes written at 2 change nothing in size, and 4
  // written at 6 make it 10.
  if (sink->bytes.size() < sink->at + count) sink->bytes.resize(sink->at + count);
  std::memcpy(sink->bytes.data() + sink->at, data, count);
  sink->at += count;
  return n;
}

toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* sink = static_cast<TiffSink*>(h);
  if (whence == SEEK_SET) sink->at = offset;
  if (whence == SEEK_CUR) sink->at += offset;
  if (whence == SEEK_END) sink->at = sink->bytes.size() + offset;
  return sink->at;
}

// Nothing is released here: the sink is a local of tiff_of, which still reads its bytes after the
// close.
int tiff_close(thandle_t) { return 0; }

toff_t tiff_size(thandle_t h) { return static_cast<TiffSink*>(h)->bytes.size(); }

// The picture as JPEG in the colour space its channel count says.
std::string jpeg_bytes(const cv::Mat& picture, int quality, bool progressive) {
  jpeg_compress_struct info{};
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = jpeg_fail;
  // Must be set before jpeg_into runs, since jpeg_fail finds the jump buffer through it;
  // jpeg_create_compress keeps err and client_data when it clears the rest.
  info.client_data = &error;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = jpeg_into(info, error, picture, quality, progressive, out, size);
  jpeg_destroy_compress(&info);
  std::string bytes = ok ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  std::free(out);
  if (!ok) throw std::runtime_error("the test picture could not be written as JPEG");
  return bytes;
}

}  // namespace

std::string jpeg_of(const cv::Mat& picture, int quality, bool progressive) {
  need_8bit(picture);
  return jpeg_bytes(picture, quality, progressive);
}

std::string cmyk_jpeg_of(const cv::Mat& inks, int quality) {
  if (inks.type() != CV_8UC4) throw std::runtime_error("only 8-bit four-ink pictures are written as CMYK");
  return jpeg_bytes(inks, quality, false);
}

std::string png_of(const cv::Mat& picture) {
  need_8bit(picture);
  // step[0] is the distance in bytes from one row to the next, which is more than cols * channels
  // when the picture is a region of a larger one.
  const auto png = imageio::encode_png(picture.data, picture.cols, picture.rows, picture.channels(), picture.step[0]);
  if (!png) throw std::runtime_error("the test picture could not be written as PNG");
  return *png;
}

std::string tiff_of(const cv::Mat& picture) {
  need_8bit(picture);
  TiffSink sink;
  TIFF* tif = TIFFClientOpen("memory", "w", &sink, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, nullptr,
                             nullptr);
  if (tif == nullptr) throw std::runtime_error("the test picture could not be written as TIFF");
  const int channels = picture.channels();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.cols));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.rows));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.cols) * static_cast<std::size_t>(channels));
  bool ok = true;
  for (int y = 0; y < picture.rows && ok; ++y) {
    const std::uint8_t* in = picture.ptr<std::uint8_t>(y);
    for (int x = 0; x < picture.cols; ++x) {
      // For the colour pixel x = 1, row[3], row[4] and row[5] come from in[5], in[4] and in[3]; a
      // grey pixel is copied as it is.
      for (int c = 0; c < channels; ++c) {
        // Stored red first: the picture's blue and red change places.
        row[static_cast<std::size_t>(x * channels + c)] = in[x * channels + (channels == 3 ? 2 - c : c)];
      }
    }
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  // Closing flushes the last strip and writes the directory, so sink.bytes is a whole file only
  // after this. It also comes before the throw, so a failed write does not leak the handle.
  TIFFClose(tif);
  if (!ok) throw std::runtime_error("the test picture could not be written as TIFF");
  return sink.bytes;
}

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit, lowest bit first. 0u - (crc & 1u) is
// all ones when the low bit is set and 0 otherwise, so the polynomial is mixed in only for a set
// bit.
std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// Highest byte first, as PNG stores numbers: 13 becomes 00 00 00 0D.
void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_le16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// Lowest byte first, to match the "II" mark of the TIFF header: 200 becomes C8 00 00 00.
void put_le32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

// The checksum covers the chunk's type and data but not its length, so those are built apart in
// chunk. The data is 4 + 4 + 5 = 13 bytes, the length written before it, and the whole result has
// 33 bytes.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string chunk = "IHDR";
  put_be32(chunk, width);
  put_be32(chunk, height);
  // The length 5 is needed because the literal holds zero bytes, at which it would otherwise end.
  chunk += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, no filter, no interlace
  std::string out = "\x89PNG\r\n\x1A\n";
  put_be32(out, 13);
  out += chunk;
  put_be32(out, crc32_of(chunk));
  return out;
}

// The directory follows the 8-byte header, which is the offset written first. Its entries must
// stay in rising tag order, as TIFF asks. The result has 8 + 2 + 9 * 12 + 4 = 122 bytes, so the
// strip offset of 200 points past the end.
std::string tiff_claiming(std::uint32_t width, std::uint32_t height) {
  std::string out("II*\0", 4);
  put_le32(out, 8);
  const struct {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},    {259, 3, 1},
                 {262, 3, 1},     {273, 4, 200},    {277, 3, 1},    {278, 4, height},
                 {279, 4, width}};
  put_le16(out, static_cast<std::uint16_t>(std::size(entries)));
  for (const auto& e : entries) {
    put_le16(out, e.tag);
    put_le16(out, e.type);
    put_le32(out, 1);
    // The value field has four bytes in either case; a SHORT takes the first two and zeros fill
    // the rest, which keeps each entry at 12 bytes.
    if (e.type == 3) {
      put_le16(out, static_cast<std::uint16_t>(e.value));
      put_le16(out, 0);
    } else {
      put_le32(out, e.value);
    }
  }
  put_le32(out, 0);
  return out;
}

std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::string out = jpeg_of(cv::Mat(8, 8, CV_8UC1, cv::Scalar(100)), 90);
  // The frame header: FF C0, its length (2 bytes), the precision, then the height and width.
  const std::size_t sof = out.find("\xFF\xC0");
  // FF C0 marks a baseline frame, so the picture above must not be made progressive. The size
  // starts at sof + 5, after 2 marker bytes, 2 length bytes and 1 precision byte; a height of 300
  // is stored as 01 2C.
  if (sof == std::string::npos || sof + 9 > out.size()) throw std::runtime_error("no frame header");
  out[sof + 5] = static_cast<char>(height >> 8);
  out[sof + 6] = static_cast<char>(height & 0xFF);
  out[sof + 7] = static_cast<char>(width >> 8);
  out[sof + 8] = static_cast<char>(width & 0xFF);
  return out;
}

cv::Mat decoded_grey(std::string_view bytes) { return decoded(bytes, imageio::Channels::grey); }

cv::Mat decoded_colour(std::string_view bytes) { return decoded(bytes, imageio::Channels::bgr); }

}  // namespace pivotta::testing
