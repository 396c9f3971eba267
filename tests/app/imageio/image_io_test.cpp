// The image files read and written without OpenCV's codecs, checked against what
// OpenCV's own codecs (python3-opencv) make of the same bytes: every decoded
// pixel, greyscale and colour, and the PNG encoder's bytes.

#include "app/imageio/image_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/core/atomic_file.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/source_paths.h"

namespace pivotta {
namespace {

using testing::TempDir;

std::string tool() { return ::pivotta::testing::test_data_dir() + "/../app/imageio/tools/decode_baseline.py"; }

// A picture with every channel different and fine detail, 37 x 23.
cv::Mat colour_picture() {
  cv::Mat img(23, 37, CV_8UC3);
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      img.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>((x * 7) % 256),
                                          static_cast<std::uint8_t>((y * 11) % 256),
                                          static_cast<std::uint8_t>((x * y * 5) % 256));
    }
  }
  return img;
}

cv::Mat grey_picture() {
  cv::Mat img(19, 41, CV_8UC1);
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) img.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((x * 13 + y * y) % 256);
  }
  return img;
}

// A four-ink JPEG with every ink different across each row.
std::string cmyk_jpeg() {
  cv::Mat inks(16, 24, CV_8UC4);
  for (int y = 0; y < inks.rows; ++y) {
    for (int i = 0; i < inks.cols * 4; ++i) inks.ptr<std::uint8_t>(y)[i] = static_cast<std::uint8_t>((i * 29 + y * 17) % 256);
  }
  return testing::cmyk_jpeg_of(inks, 90);
}

}  // namespace
}  // namespace pivotta

namespace pivotta::imageio {
void PrintTo(const Decoded& d, std::ostream* out) {
  *out << "{fault " << static_cast<int>(d.fault) << ", " << d.width << " x " << d.height << "}";
}
}  // namespace pivotta::imageio

namespace pivotta {
namespace {

std::string raw(const imageio::Picture& p) {
  return std::string(reinterpret_cast<const char*>(p.data()), p.row_bytes() * static_cast<std::size_t>(p.height()));
}

TEST(ImageFiles, DecodeAsOpenCvsCodecsDoAndPngBytesMatch) {
  TempDir tmp;
  const std::string jpeg = testing::jpeg_of(colour_picture(), 90);
  std::map<std::string, std::string> files = {
      {"colour.jpg", jpeg},
      {"grey.jpg", testing::jpeg_of(grey_picture(), 75)},
      {"progressive.jpg", testing::jpeg_of(colour_picture(), 95, true)},
      {"colour.png", testing::png_of(colour_picture())},
      {"grey.png", testing::png_of(grey_picture())},
      {"colour.tif", testing::tiff_of(colour_picture())},
      {"grey.tif", testing::tiff_of(grey_picture())},
  };
  const testing::ToolRun extras = testing::run_tool("/usr/bin/python3", {tool(), "extras", tmp.path().string()});
  ASSERT_EQ(extras.exit_code, 0) << extras.err << " (scripts/bootstrap installs python3-opencv)";
  std::istringstream names(extras.out);
  for (std::string name; names >> name;) files[name] = read_file_bytes(tmp / name);
  ASSERT_EQ(files.size(), 11U);

  std::vector<std::string> args{tool(), "decode"};
  for (const auto& [name, bytes] : files) args.push_back(tmp.write(name, bytes).string());
  const testing::ToolRun run = testing::run_tool("/usr/bin/python3", args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::istringstream lines(run.out);
  imageio::Picture grey;
  imageio::Picture bgr;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string path;
    int w = 0;
    int h = 0;
    in >> path >> w >> h;
    const std::string name = std::filesystem::path(path).filename().string();
    SCOPED_TRACE(name);
    ASSERT_GT(w, 0) << line;
    const std::string& bytes = files.at(name);
    ASSERT_TRUE(imageio::decode(bytes, imageio::Channels::grey, grey));
    ASSERT_TRUE(imageio::decode(bytes, imageio::Channels::bgr, bgr));
    EXPECT_EQ(grey.width(), w);
    EXPECT_EQ(grey.height(), h);
    EXPECT_EQ(bgr.channels(), 3);
    EXPECT_TRUE(raw(grey) == read_file_bytes(path + ".grey"));
    EXPECT_TRUE(raw(bgr) == read_file_bytes(path + ".bgr"));
    const auto png = imageio::encode_png(bgr.data(), bgr.width(), bgr.height(), 3, bgr.row_bytes());
    ASSERT_TRUE(png);
    EXPECT_TRUE(*png == read_file_bytes(path + ".cvpng"));
  }
}

// A decode for a box makes the least a JPEG's decoder makes that still covers
// the box's fit: libjpeg's k/8 for the least k, the same pixels as OpenCV's
// own reduced reads at 1/2, 1/4 and 1/8. A PNG or TIFF comes whole.
TEST(ImageFiles, ADecodeForABoxTakesTheLeastEighthsThatCoverIt) {
  TempDir tmp;
  cv::Mat wide(120, 200, CV_8UC3);
  for (int y = 0; y < wide.rows; ++y) {
    for (int x = 0; x < wide.cols; ++x) {
      wide.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<std::uint8_t>((x * 3 + y) % 256), static_cast<std::uint8_t>((y * 5) % 256),
                    static_cast<std::uint8_t>((x * y / 7) % 256));
    }
  }
  const std::string jpeg = testing::jpeg_of(wide, 90);
  const std::string file = tmp.write("wide.jpg", jpeg).string();
  const struct {
    imageio::Box box;
    int width, height;
    int cv_reduction;  // 0: no baseline (not a power of two), 1: the whole picture
  } cases[] = {
      {{25, 15}, 25, 15, 8},     {{10, 100}, 25, 15, 8},  // the narrow side decides
      {{26, 15}, 25, 15, 0},     {{26, 16}, 50, 30, 4},     {{50, 30}, 50, 30, 0},
      {{75, 45}, 75, 45, 0},     {{100, 60}, 100, 60, 2},   {{101, 61}, 125, 75, 0},
      {{199, 119}, 200, 120, 1}, {{200, 120}, 200, 120, 1}, {{4000, 4000}, 200, 120, 1},
      {{0, 0}, 200, 120, 1},     {{-5, 50}, 200, 120, 1},
  };
  imageio::Picture picture;
  imageio::Picture whole;
  ASSERT_TRUE(imageio::decode(jpeg, imageio::Channels::bgr, whole));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.width) + " x " + std::to_string(c.box.height));
    const imageio::Decoded d = imageio::decode_covering(jpeg, imageio::Channels::bgr, c.box, picture);
    ASSERT_TRUE(d);
    EXPECT_EQ(d, (imageio::Decoded{imageio::Fault::none, 200, 120}));  // the stored size, always
    EXPECT_EQ(picture.width(), c.width);
    EXPECT_EQ(picture.height(), c.height);
    if (c.cv_reduction == 1) {
      EXPECT_TRUE(raw(picture) == raw(whole));
    }
    if (c.cv_reduction < 2) continue;
    const testing::ToolRun run =
        testing::run_tool("/usr/bin/python3", {tool(), "reduced", file, std::to_string(c.cv_reduction)});
    ASSERT_EQ(run.exit_code, 0) << run.err << " (scripts/bootstrap installs python3-opencv)";
    EXPECT_EQ(run.out, std::to_string(c.width) + " " + std::to_string(c.height) + "\n");
    EXPECT_TRUE(raw(picture) == read_file_bytes(file + ".bgr" + std::to_string(c.cv_reduction)));
  }
  // The other formats have no reduced decode: whole, whatever the box.
  for (const std::string& other : {testing::png_of(wide), testing::tiff_of(wide)}) {
    ASSERT_TRUE(imageio::decode_covering(other, imageio::Channels::bgr, {25, 15}, picture));
    EXPECT_EQ(picture.width(), 200);
    EXPECT_EQ(picture.height(), 120);
  }
  // Faults are the whole decode's.
  EXPECT_EQ(
      imageio::decode_covering(jpeg.substr(0, jpeg.size() / 2), imageio::Channels::bgr, {25, 15}, picture)
          .fault,
      imageio::Fault::cut_short);
  EXPECT_TRUE(picture.empty());
}

TEST(ImageFiles, FourInkJpegsDecodeWhole) {
  const std::string inks = cmyk_jpeg();
  for (const imageio::Channels want : {imageio::Channels::grey, imageio::Channels::bgr}) {
    imageio::Picture picture;
    ASSERT_TRUE(imageio::decode(inks, want, picture));
    EXPECT_EQ(picture.width(), 24);
    EXPECT_EQ(picture.height(), 16);
    EXPECT_EQ(picture.channels(), static_cast<int>(want));
  }
  EXPECT_EQ(imageio::check(inks), (imageio::Decoded{imageio::Fault::none, 24, 16}));
}

// Every picture that is not whole is refused with what is wrong with it, by the
// full decode (grey and colour) and the cheap check alike, and leaves the
// picture empty. A JPEG cut short used to decode "whole", its missing rows
// filled grey.
TEST(ImageFiles, WhatIsNotAWholePictureIsRefusedWithItsFault) {
  using imageio::Fault;
  const std::string jpeg = testing::jpeg_of(colour_picture(), 90);
  const std::string progressive = testing::jpeg_of(colour_picture(), 90, true);
  const std::string png = testing::png_of(grey_picture());
  const std::string tiff = testing::tiff_of(colour_picture());
  std::string early_end = jpeg;  // an end-of-image marker in the middle of the image data
  early_end.replace(early_end.size() / 2, 2, "\xFF\xD9");
  const struct {
    const char* name;
    std::string bytes;
    Fault fault;
  } cases[] = {
      {"nothing", "", Fault::empty},
      {"text", "not a picture at all", Fault::not_image},
      {"a bitmap", "BM" + std::string(60, '\0'), Fault::not_image},
      {"a JPEG's start only", jpeg.substr(0, 40), Fault::cut_short},
      {"a JPEG cut at 60 %", jpeg.substr(0, jpeg.size() * 6 / 10), Fault::cut_short},
      {"a JPEG one byte short", jpeg.substr(0, jpeg.size() - 1), Fault::cut_short},
      {"a progressive JPEG cut at 60 %", progressive.substr(0, progressive.size() * 6 / 10), Fault::cut_short},
      {"a JPEG whose image data ends at a marker", early_end, Fault::damaged},
      {"a PNG cut inside its pixels", png.substr(0, png.size() - 30), Fault::cut_short},
      {"a PNG signature and junk", "\x89PNG\r\n\x1A\n" + std::string(60, 'x'), Fault::cut_short},
      {"a TIFF cut inside its pixels", tiff.substr(0, tiff.size() / 2), Fault::cut_short},
      {"a TIFF head and junk", std::string("II*\0\x08\0\0\0", 8) + std::string(40, '\xFF'), Fault::damaged},
  };
  imageio::Picture picture;
  const std::string whole = testing::jpeg_of(colour_picture());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const imageio::Channels want : {imageio::Channels::grey, imageio::Channels::bgr}) {
      ASSERT_TRUE(imageio::decode(whole, imageio::Channels::bgr, picture));
      EXPECT_EQ(imageio::decode(c.bytes, want, picture).fault, c.fault);
      EXPECT_TRUE(picture.empty());
    }
    EXPECT_EQ(imageio::check(c.bytes).fault, c.fault);
  }
  EXPECT_EQ(imageio::check(jpeg), (imageio::Decoded{Fault::none, 37, 23}));
  EXPECT_EQ(imageio::check(png), (imageio::Decoded{Fault::none, 41, 19}));
  EXPECT_EQ(imageio::check(tiff), (imageio::Decoded{Fault::none, 37, 23}));
}

// A picture with more pixels than any camera makes is refused from its header,
// before any memory is taken: a PNG or TIFF of a few bytes claiming 32768 x
// 32768 pixels once took seconds and gigabytes. The cap is tried at its edge.
TEST(ImageFiles, PicturesLargerThanAnyCameraMakesAreRefusedFromTheHeader) {
  using imageio::Fault;
  ASSERT_EQ(imageio::MAX_PIXELS, 160'000'000u);
  const struct {
    const char* name;
    std::string bytes;
    imageio::Decoded want;
  } cases[] = {
      {"PNG 32768 x 32768", testing::png_claiming(32768, 32768), {Fault::too_large, 32768, 32768}},
      {"TIFF 32768 x 32768", testing::tiff_claiming(32768, 32768), {Fault::too_large, 32768, 32768}},
      {"JPEG 40000 x 40000", testing::jpeg_claiming(40000, 40000), {Fault::too_large, 40000, 40000}},
      {"PNG one pixel over", testing::png_claiming(16000, 10001), {Fault::too_large, 16000, 10001}},
      {"PNG a side too long", testing::png_claiming((1u << 20) + 1, 1), {Fault::too_large, (1u << 20) + 1, 1}},
      // At the cap the header passes; the pixels that are not there are the fault.
      {"PNG at the cap", testing::png_claiming(16000, 10000), {Fault::cut_short, 16000, 10000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imageio::check(c.bytes), c.want);
    if (c.want.fault == Fault::too_large) {
      imageio::Picture picture;
      EXPECT_EQ(imageio::decode(c.bytes, imageio::Channels::bgr, picture), c.want);
      EXPECT_TRUE(picture.empty());
    }
  }
  EXPECT_EQ((imageio::Decoded{Fault::too_large, 32768, 32768}).reason(),
            "is 32768 x 32768 pixels, more than any camera makes (at most 160 million)");
}

TEST(ImageFiles, EachFaultSaysWhatIsWrong) {
  using imageio::Fault;
  const struct {
    Fault fault;
    const char* reason;
  } cases[] = {
      {Fault::none, ""},
      {Fault::empty, "is empty"},
      {Fault::not_image, "is not a JPEG, PNG or TIFF image"},
      {Fault::damaged, "is damaged (its image data does not decode)"},
      {Fault::cut_short, "ends early (the file is cut short)"},
  };
  for (const auto& c : cases) EXPECT_EQ((imageio::Decoded{c.fault, 10, 10}).reason(), c.reason);
}

TEST(ImageFiles, APictureKeepsItsMemoryForOneOfTheSameSize) {
  imageio::Picture picture;
  const std::string big = testing::jpeg_of(colour_picture());
  ASSERT_TRUE(imageio::decode(big, imageio::Channels::bgr, picture));
  const std::uint8_t* memory = picture.data();
  ASSERT_TRUE(imageio::decode(testing::png_of(grey_picture()), imageio::Channels::grey, picture));
  EXPECT_EQ(picture.data(), memory);  // smaller: the same memory
  ASSERT_TRUE(imageio::decode(big, imageio::Channels::bgr, picture));
  EXPECT_EQ(picture.data(), memory);
}

}  // namespace
}  // namespace pivotta
