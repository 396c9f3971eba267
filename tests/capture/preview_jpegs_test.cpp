// Preview JPEGs found in photo files: the committed photo fixtures (checked
// with a real JPEG decoder and against what exiftool extracts), the size cap,
// and the marker walk on small hand-made streams.

#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "capture/capture_engines.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/image_files.h"

namespace {

using namespace capture;
using namespace capture_test;

// Where each stream of a fixture lies, as make_photos.sh wrote it.
std::string stream_of(const std::string& file, const std::string& name) {
  const auto layout = nlohmann::json::parse(read_file(photo_fixture("photos.json")));
  const auto& where = layout.at(file).at(name);
  return read_file(photo_fixture(file))
      .substr(where.at("offset").get<std::size_t>(), where.at("length").get<std::size_t>());
}

cv::Size decoded_size(const std::string& jpeg) {
  const cv::Mat picture = pivotta::testing::decoded_colour(jpeg);
  return picture.empty() ? cv::Size() : picture.size();
}

// ---------------------------------------------------------------- hand-made streams

std::string seg(unsigned char marker, const std::string& payload) {
  const std::size_t n = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8),
                     static_cast<char>(n & 0xFF)} +
         payload;
}

const std::string SOI = "\xFF\xD8";
const std::string EOI = "\xFF\xD9";
const std::string APP0 = seg(0xE0, std::string("JFIF\0\x01\x02\0\0\x01\0\x01\0\0", 14));
std::string sof(unsigned char marker = 0xC0) {
  return seg(marker, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
}
const std::string SOS = seg(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));

// A complete baseline stream with `scan` as its entropy-coded data.
std::string stream(const std::string& scan, unsigned char frame = 0xC0) {
  return SOI + APP0 + sof(frame) + SOS + scan + EOI;
}

TEST(JpegWalk, FindsTheEndOfACompleteStreamOnly) {
  struct Case {
    const char* what;
    std::string data;
    std::ptrdiff_t end;  // -2: the whole data
  };
  const Case cases[] = {
      {"baseline", stream("\x12\x34"), -2},
      {"stuffed bytes and restart markers in the scan",
       stream(std::string("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xD7\x78", 10)), -2},
      {"fill bytes before markers",
       SOI + "\xFF\xFF" + APP0 + sof() + "\xFF\xFF\xFF" + SOS + "\x01\xFF\xFF" + EOI, -2},
      {"a temporary marker without length", SOI + "\xFF\x01" + sof() + SOS + "\x01" + EOI, -2},
      {"two scans, as a progressive stream has", SOI + sof(0xC2) + SOS + "\x01\xFF\x00" + SOS + "\x02" + EOI,
       -2},
      {"the end of image before any frame header", SOI + APP0 + SOS + "\x01" + EOI, -1},
      {"a frame header that is a Huffman table", SOI + seg(0xC4, "\x00") + SOS + "\x01" + EOI, -1},
      {"no marker where one must start", SOI + std::string(1, '\0') + sof() + SOS + EOI, -1},
      {"a segment length below 2", SOI + std::string("\xFF\xE1\x00\x01", 4) + sof() + SOS + EOI, -1},
      {"a length cut off by the end", SOI + sof() + "\xFF\xE1\x00", -1},
      {"the data ends before the end of image", SOI + sof() + SOS + "\x01\x02\x03", -1},
      {"a segment running past the end", SOI + sof() + std::string("\xFF\xE1\x40\x00", 4) + EOI, -1},
  };
  for (const Case& c : cases) {
    // The walk starts where it is told to, and a complete stream ends at its
    // own end of image, whatever follows.
    const std::string data = "xx" + c.data + (c.end == -2 ? "\xFF\xD9 trailing" : "");
    const std::ptrdiff_t expected = c.end == -2 ? static_cast<std::ptrdiff_t>(2 + c.data.size()) : c.end;
    EXPECT_EQ(detail::jpeg_end(data, 2), expected) << c.what;
  }
}

TEST(JpegWalk, TellsTheFrameHeaderBeforeTheFirstScan) {
  struct Case {
    const char* what;
    std::string data;
    std::optional<int> sof;
  };
  const Case cases[] = {
      {"baseline", stream("\x01"), 0xC0},
      {"extended", stream("\x01", 0xC1), 0xC1},
      {"progressive", stream("\x01", 0xC2), 0xC2},
      {"lossless", stream("\x01", 0xC3), 0xC3},
      {"arithmetic", stream("\x01", 0xC9), 0xC9},
      {"tables before the frame",
       SOI + seg(0xC4, "\x00") + seg(0xCC, "\x00") + seg(0xC8, "\x00") + sof(0xCF) + EOI, 0xCF},
      {"resynchronised past stray bytes", SOI + std::string("\x00\x01\x02\xFF\xFF", 5) + sof(0xC1) + EOI,
       0xC1},
      {"a scan first", SOI + SOS + sof() + EOI, std::nullopt},
      {"a segment length below 2", SOI + std::string("\xFF\xE1\x00\x00", 4) + sof() + EOI, std::nullopt},
      {"no frame at all", SOI + APP0 + EOI, std::nullopt},
      {"too short", SOI + "\xFF\xC0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::sof_marker(c.data), c.sof) << c.what;
}

TEST(JpegScan, KeepsShownStreamsLongestFirstAndNestedOnesInside) {
  const std::string a = stream("AAAAAAAA");
  const std::string b = stream("BB");
  const std::string c = stream("CCCCCCCC");
  ASSERT_EQ(a.size(), c.size());
  const std::string file = "raw" + a + "raw" + b + "raw" + c + "raw";
  EXPECT_EQ(preview_jpegs_in(file), (std::vector<std::string>{a, c, b}));
  EXPECT_EQ(preview_jpegs_in(file, 1), std::vector<std::string>{a});
  EXPECT_TRUE(preview_jpegs_in(file, 0).empty());

  // A thumbnail inside a large preview's APP1 is part of the preview.
  const std::string thumb = stream("t");
  const std::string large = SOI + seg(0xE1, "Exif" + thumb) + sof() + SOS + "large scan data" + EOI;
  EXPECT_EQ(preview_jpegs_in("x" + large), std::vector<std::string>{large});
  // Without its end, the search resumes inside it and finds the thumbnail.
  EXPECT_EQ(preview_jpegs_in("x" + large.substr(0, large.size() - 2)), std::vector<std::string>{thumb});

  // Lossless and arithmetic-coded streams are dropped; one without a frame
  // header never makes a complete stream.
  EXPECT_TRUE(preview_jpegs_in(stream("1", 0xC3) + stream("2", 0xC9)).empty());
  EXPECT_EQ(preview_jpegs_in(stream("3", 0xC1)).size(), 1u);
  EXPECT_TRUE(preview_jpegs_in("").empty());
}

// ---------------------------------------------------------------- files

TEST(PreviewJpegs, AJpegFileIsReturnedWholeWhateverItHolds) {
  TempFolder tmp;
  const std::string small = read_file(photo_fixture("small.jpg"));
  write_file(tmp / "PHOTO.JPG", small);
  EXPECT_EQ(preview_jpegs(tmp / "PHOTO.JPG"), std::vector<std::string>{small});
  EXPECT_EQ(preview_jpegs(tmp / "PHOTO.JPG", {.max_bytes = 10}), std::vector<std::string>{small});  // no cap
  write_file(tmp / "odd.jpeg", "not a picture at all");
  EXPECT_EQ(preview_jpegs(tmp / "odd.jpeg"), std::vector<std::string>{"not a picture at all"});
  write_file(tmp / "empty.jpg", "");
  EXPECT_TRUE(preview_jpegs(tmp / "empty.jpg").empty());
  EXPECT_EQ(decoded_size(small), cv::Size(64, 48));
}

TEST(PreviewJpegs, EmptyMissingAndOversizedFilesGiveNothing) {
  TempFolder tmp;
  write_file(tmp / "empty.nef", "");
  EXPECT_TRUE(preview_jpegs(tmp / "empty.nef").empty());
  EXPECT_TRUE(preview_jpegs(tmp / "missing.nef").empty());
  EXPECT_TRUE(preview_jpegs(tmp / "missing.jpg").empty());
  EXPECT_TRUE(preview_jpegs(tmp.path()).empty());  // a folder

  const std::string preview = stream("scan");
  write_file(tmp / "small.nef", preview + "raw");
  const auto size = static_cast<std::uintmax_t>(preview.size() + 3);
  EXPECT_EQ(preview_jpegs(tmp / "small.nef", {.max_bytes = size}), std::vector<std::string>{preview});
  EXPECT_TRUE(preview_jpegs(tmp / "small.nef", {.max_bytes = size - 1}).empty());

  // The default cap of 200 MiB, on sparse files: one byte over is not read; exactly at it is scanned.
  write_file(tmp / "big.nef", preview);
  fs::resize_file(tmp / "big.nef", 209715201);
  EXPECT_TRUE(preview_jpegs(tmp / "big.nef").empty());
  fs::resize_file(tmp / "big.nef", 209715200);
  EXPECT_EQ(preview_jpegs(tmp / "big.nef"), std::vector<std::string>{preview});
}

TEST(PreviewJpegs, TheRawLikeFixtureGivesItsPreviewAsExiftoolExtractsIt) {
  const fs::path raw = photo_fixture("raw_like.nef");
  const std::vector<std::string> found = preview_jpegs(raw);
  ASSERT_EQ(found.size(), 1u);  // the thumbnail inside the preview is not its own find
  EXPECT_EQ(found[0], stream_of("raw_like.nef", "preview"));
  EXPECT_EQ(decoded_size(found[0]), cv::Size(128, 96));

  // IFD0's preview tag, as exiftool reads it.
  TempFolder tmp;
  const fs::path out = tmp / "extracted.jpg";
  const std::string command =
      "exiftool -b -IFD0:ThumbnailImage '" + raw.string() + "' > '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << "exiftool is needed (scripts/bootstrap installs it)";
  EXPECT_EQ(found[0], read_file(out));
}

TEST(PreviewJpegs, ATruncatedPreviewGivesTheThumbnailInside) {
  const std::vector<std::string> found = preview_jpegs(photo_fixture("truncated.nef"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], stream_of("truncated.nef", "thumbnail"));
  EXPECT_EQ(decoded_size(found[0]), cv::Size(32, 24));
}

TEST(PreviewJpegs, OnlyStreamsAPictureDecoderShowsAreKept) {
  const fs::path kinds = photo_fixture("kinds.nef");
  const std::vector<std::string> found = preview_jpegs(kinds);
  ASSERT_EQ(found.size(), 2u);  // the lossless and the arithmetic-coded streams are dropped
  EXPECT_EQ(found[0], stream_of("kinds.nef", "progressive"));
  EXPECT_EQ(found[1], stream_of("kinds.nef", "restart"));  // restart markers and fill bytes inside
  EXPECT_EQ(decoded_size(found[0]), cv::Size(80, 60));
  EXPECT_EQ(decoded_size(found[1]), cv::Size(72, 48));
  EXPECT_EQ(preview_jpegs(kinds, {.limit = 1}), std::vector<std::string>{found[0]});
  EXPECT_TRUE(preview_jpegs(kinds, {.limit = 0}).empty());
  EXPECT_EQ(detail::sof_marker(stream_of("kinds.nef", "lossless")), 0xC3);
  EXPECT_EQ(detail::sof_marker(stream_of("kinds.nef", "arithmetic")), 0xC9);
}

}  // namespace
