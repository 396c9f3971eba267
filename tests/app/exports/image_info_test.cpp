// The image functions: JPEG frame headers walked byte by byte (and in the
// committed photo fixtures), the developed-images index, the image a project
// uses, displayable bytes and pixel sizes.

#include "app/exports/image_info.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "tests/app/exports/export_test_support.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using testing::TempDir;
using namespace std::string_literals;

// A segment: marker, big-endian length (of the length and the payload), payload.
std::string segment(unsigned char marker, const std::string& payload) {
  // The length field counts its own two bytes but not the marker's two, so the 9-byte payload of
  // frame() gets length 11, written 00 0B.
  const std::size_t len = payload.size() + 2;
  // Braces make a string of exactly these four bytes, so a zero high byte of the length is kept
  // like the others.
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(len >> 8), static_cast<char>(len & 0xFF)} +
         payload;
}

// A frame header's payload: precision, height, width, one component.
std::string frame(int width, int height) {
  // Height comes before width in the bytes, the reverse of the parameters: frame(300, 200) writes
  // 00 C8 for the height, then 01 2C for the width. Swapping them would turn every expected size
  // round.
  return std::string{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                     static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), 1, 1, 0x11, 0};
}

const std::string SOI = "\xFF\xD8";
// The s suffix keeps the zero byte after JFIF. A plain literal would end there and give a 4-byte
// payload instead of 7.
const std::string APP0 = segment(0xE0, "JFIF\0\x01\x01"s);
// A scan header of length 8, two bytes of scan data and the end-of-image marker. The zero bytes
// again need the s suffix, since a plain literal would stop right after FF DA.
const std::string TAIL = "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34\xFF\xD9"s;

// Each case builds a byte string around one rule of the walk. C4, C8 and CC lie in the numeric
// range of the frame markers but must be stepped over by their length, while CF beside them is a
// frame. A scan ends the search, so a frame after it is not reported. Junk and fill bytes are
// skipped, and D8, 01, D0 and D7 carry no length. A length of 1 cannot even cover its own field
// and ends the walk without a result, as does 7F FF (32767), which runs past the data.
TEST(JpegFrame, MarkerWalk) {
  const struct {
    const char* name;
    std::string data;
    std::optional<JpegFrame> want;
  } cases[] = {
      {"baseline", SOI + APP0 + segment(0xC0, frame(640, 480)) + TAIL, JpegFrame{640, 480, 0xC0}},
      {"extended", SOI + segment(0xC1, frame(2, 3)) + TAIL, JpegFrame{2, 3, 0xC1}},
      {"progressive", SOI + APP0 + segment(0xC2, frame(6000, 4000)) + TAIL, JpegFrame{6000, 4000, 0xC2}},
      {"lossless", SOI + segment(0xC3, frame(100, 50)) + TAIL, JpegFrame{100, 50, 0xC3}},
      {"arithmetic", SOI + segment(0xC9, frame(7, 9)) + TAIL, JpegFrame{7, 9, 0xC9}},
      {"tables are not frames", SOI + segment(0xC4, "abc") + segment(0xC8, "d") + segment(0xCC, "ef") +
                                    segment(0xCF, frame(1, 2)) + TAIL,
       JpegFrame{1, 2, 0xCF}},
      {"scan first", SOI + APP0 + TAIL + segment(0xC0, frame(1, 1)), std::nullopt},
      {"end of image is passed as a segment", SOI + "\xFF\xD9\x00\x02"s + segment(0xC0, frame(3, 4)) + TAIL,
       JpegFrame{3, 4, 0xC0}},
      {"fill bytes", SOI + "\xFF\xFF\xFF" + segment(0xC0, frame(33, 22)) + TAIL, JpegFrame{33, 22, 0xC0}},
      {"stand-alone markers", SOI + "\xFF\xD8\xFF\x01\xFF\xD0\xFF\xD7" + segment(0xC0, frame(5, 6)) + TAIL,
       JpegFrame{5, 6, 0xC0}},
      {"junk between segments", SOI + "abc" + segment(0xC2, frame(8, 9)) + TAIL, JpegFrame{8, 9, 0xC2}},
      {"broken length", SOI + "\xFF\xE1\x00\x01"s + segment(0xC0, frame(1, 1)) + TAIL, std::nullopt},
      {"length past the end", SOI + "\xFF\xE1\x7F\xFF" + segment(0xC0, frame(1, 1)), std::nullopt},
      {"not JPEG", "GIF89a and some more bytes", std::nullopt},
      {"short", SOI + "\xFF\xC0\x00\x0B\x08\x00"s, std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jpeg_frame(c.data), c.want) << c.name;
    // The size must be there exactly when the frame is, with the same numbers, so every case also
    // checks jpeg_size.
    const std::optional<PixelSize> size = jpeg_size(c.data);
    EXPECT_EQ(size.has_value(), c.want.has_value()) << c.name;
    // The expectation above does not stop the test, so both optionals are tested before either is
    // dereferenced.
    if (size && c.want) {
      EXPECT_EQ(*size, (PixelSize{c.want->width, c.want->height})) << c.name;
    }
  }
  // The frame header needs its width's bytes inside the data: the offset plus 9
  // must be below the length.
  const std::string exact = SOI + segment(0xC0, frame(300, 200));
  // The frame marker starts at offset 2, so 2 + 9 = 11 has to be below the length. With 11 bytes
  // the width's low byte, at offset 10, is already there, yet the header is refused; the twelfth
  // byte makes it pass.
  EXPECT_EQ(jpeg_frame(exact.substr(0, 11)), std::nullopt);
  EXPECT_EQ(jpeg_frame(exact.substr(0, 12)), (JpegFrame{300, 200, 0xC0}));
}

TEST(JpegFrame, CommittedPhotos) {
  const std::string kinds = capture_test::read_file(capture_test::photo_fixture("kinds.nef"));
  const Json expect = exports_test::read_json(capture_test::photo_fixture("photos.json"));
  // Cuts one embedded JPEG stream out of the raw file by the offset and length that photos.json
  // records for it. A kind missing there throws and so fails the test.
  const auto stream = [&](const char* kind) {
    return kinds.substr(expect.at("kinds.nef").at(kind).at("offset").get<std::size_t>(),
                        expect.at("kinds.nef").at(kind).at("length").get<std::size_t>());
  };
  EXPECT_EQ(jpeg_frame(stream("lossless"))->marker, 0xC3);
  EXPECT_EQ(jpeg_frame(stream("arithmetic"))->marker, 0xC9);
  EXPECT_EQ(jpeg_frame(stream("progressive"))->marker, 0xC2);
  EXPECT_EQ(jpeg_frame(stream("restart"))->marker, 0xC0);
  EXPECT_EQ(jpeg_size(capture_test::read_file(capture_test::photo_fixture("small.jpg"))), (PixelSize{64, 48}));
}

// The files are partly written in an order other than that of their names, so the choice cannot
// rest on creation order: with IMG_1.tif written before IMG_1.jpg the JPEG still wins, and with
// only raw files IMG_1.DNG wins over IMG_1.CR2 although it was written first.
TEST(ImageIndex, DevelopedFilesWin) {
  TempDir tmp;
  const struct {
    const char* name;
    std::vector<const char*> files;
    const char* stem;
    std::optional<const char*> want;
  } cases[] = {
      {"raw and jpeg", {"IMG_1.CR2", "IMG_1.jpg"}, "IMG_1", "IMG_1.jpg"},
      {"jpeg first of two developed", {"IMG_1.tif", "IMG_1.jpg"}, "IMG_1", "IMG_1.jpg"},
      {"only raw: the last", {"IMG_1.DNG", "IMG_1.CR2"}, "IMG_1", "IMG_1.DNG"},
      {"upper-case extensions", {"A.JPG", "A.NEF"}, "A", "A.JPG"},
      {"case-equal names by the exact name", {"b.jpg", "b.JPG"}, "b", "b.JPG"},
      {"developed extension only", {"c.png"}, "c", "c.png"},
      {"text files ignored", {"d.txt", "d.xmp"}, "d", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::filesystem::path folder = tmp / c.name;
    for (const char* f : c.files) tmp.write(std::string(c.name) + "/" + f, "x");
    // A folder with an image's extension and a picture inside it: the index must neither take the
    // folder for a file nor descend into it.
    std::filesystem::create_directories(folder / "sub.jpg");
    tmp.write(std::string(c.name) + "/sub.jpg/inner.jpg", "x");
    const ImageIndex index = image_index(folder);
    const auto it = index.find(c.stem);
    if (c.want) {
      // This one asserts because the next line dereferences the iterator.
      ASSERT_NE(it, index.end()) << c.name;
      EXPECT_EQ(it->second, folder / *c.want) << c.name;
    } else {
      EXPECT_EQ(it, index.end()) << c.name;
    }
    EXPECT_EQ(index.count("sub"), 0u) << c.name;
    EXPECT_EQ(index.count("inner"), 0u) << c.name;
  }
  // No folder, an absent one and a plain file in its place all give an empty index and must not
  // throw.
  EXPECT_TRUE(image_index({}).empty());
  EXPECT_TRUE(image_index(tmp / "absent").empty());
  tmp.write("file.jpg", "x");
  EXPECT_TRUE(image_index(tmp / "file.jpg").empty());
}

TEST(ImageFor, IndexOrTheSessionsFile) {
  PhotoRecord row = exports_test::record({{"photo", "IMG_7.CR2"}});
  row.path = "/s/IMG_7.CR2";
  // With an empty index the photo's own path is used.
  EXPECT_EQ(image_for(row, {}), std::filesystem::path("/s/IMG_7.CR2"));
  EXPECT_EQ(image_for(row, {{"IMG_7", "/dev/IMG_7.tif"}}), std::filesystem::path("/dev/IMG_7.tif"));
  // Once the index has entries, a stem it lacks gives nothing; the session's own file is not used
  // in its place.
  EXPECT_EQ(image_for(row, {{"IMG_8", "/dev/IMG_8.tif"}}), std::nullopt);
  row.path.reset();
  EXPECT_EQ(image_for(row, {}), std::nullopt);
}

TEST(ImageBytes, RawPreviewsAndOtherFiles) {
  TempDir tmp;
  const std::string small = capture_test::read_file(capture_test::photo_fixture("small.jpg"));
  // The larger picture serves as the preview that must win. It stands second in a.NEF and first in
  // b.cr2, so position cannot decide.
  const std::string big = testing::object_jpeg(160, 120, 30.0, false);
  const std::string kinds = capture_test::read_file(capture_test::photo_fixture("kinds.nef"));
  const Json expect = exports_test::read_json(capture_test::photo_fixture("photos.json"));
  const std::string lossless = kinds.substr(expect.at("kinds.nef").at("lossless").at("offset").get<std::size_t>(),
                                            expect.at("kinds.nef").at("lossless").at("length").get<std::size_t>());
  // Only the signature is real, which shows that the bytes of a file that is not raw are handed on
  // without decoding.
  const std::string png = "\x89PNG\r\n\x1A\n not decoded";
  const struct {
    const char* name;
    std::string bytes;
    std::optional<std::string> want;
  } cases[] = {
      {"a.NEF", testing::fake_raw({small, big}), big},
      {"b.cr2", testing::fake_raw({big, small}), big},
      {"only_lossless.dng", testing::fake_raw({lossless}), std::nullopt},
      {"nothing.arw", std::string(5000, 'r'), std::nullopt},
      {"c.png", png, png},
      {"d.jpg", "not even a jpeg", "not even a jpeg"},
      {"e.tif", "", ""},
  };
  for (const auto& c : cases) {
    // An empty e.tif gives an empty string, not nullopt: a file that was read but holds nothing
    // differs from one that is missing or a raw without a preview that can be shown.
    EXPECT_EQ(image_bytes(tmp.write(c.name, c.bytes)), c.want) << c.name;
  }
  EXPECT_EQ(image_bytes(tmp / "missing.jpg"), std::nullopt);
  EXPECT_EQ(image_bytes(tmp / "missing.nef"), std::nullopt);
  // The committed raw: the longest shown stream is the progressive one.
  EXPECT_EQ(jpeg_frame(*image_bytes(capture_test::photo_fixture("kinds.nef")))->marker, 0xC2);
}

TEST(ImageSize, HeadersAndRawPreviews) {
  TempDir tmp;
  // cv::Mat takes rows before columns, so this tile is 70 wide and 30 high, as the expected sizes
  // say.
  cv::Mat tile(30, 70, CV_8UC3, cv::Scalar(10, 200, 30));
  const std::string tiff = testing::tiff_of(tile);
  const std::string png = testing::png_of(tile);
  const struct {
    std::filesystem::path path;
    std::optional<PixelSize> want;
  } cases[] = {
      // Stored a quarter turn round with orientation 6: the stored size.
      {capture_test::photo_fixture("portrait6.jpg"), PixelSize{240, 160}},
      {capture_test::photo_fixture("upside3.jpg"), PixelSize{240, 160}},
      {capture_test::photo_fixture("raw_like.nef"), PixelSize{128, 96}},
      {capture_test::photo_fixture("portrait_mm.nef"), PixelSize{240, 160}},
      {tmp.write("t.TIF", std::string(tiff.begin(), tiff.end())), PixelSize{70, 30}},
      {tmp.write("p.png", std::string(png.begin(), png.end())), PixelSize{70, 30}},
      {tmp.write("r.nef", testing::fake_raw({testing::object_jpeg(160, 120, 0, true)})), PixelSize{160, 120}},
      {tmp.write("bad.jpg", "not a picture"), std::nullopt},
      {tmp.write("bad.nef", "no preview"), std::nullopt},
      {tmp / "missing.png", std::nullopt},
  };
  // For bad.jpg there is no size, although image_bytes would hand on such a file's bytes: here the
  // content has to be a picture.
  for (const auto& c : cases) EXPECT_EQ(image_size(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace pivotta
