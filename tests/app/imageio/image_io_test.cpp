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

// Where the decoders have no one right answer, the picture still comes out whole:
// a JPEG whose data ends early (its missing rows mid-grey, as libjpeg fills them)
// and a four-ink JPEG.
TEST(ImageFiles, CutAndFourInkJpegsDecodeWhole) {
  const std::string jpeg = testing::jpeg_of(colour_picture(), 90);
  const struct {
    const char* name;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"cut", jpeg.substr(0, jpeg.size() * 2 / 3), 37, 23},
      {"four inks", cmyk_jpeg(), 24, 16},
  };
  for (const auto& c : cases) {
    for (const imageio::Channels want : {imageio::Channels::grey, imageio::Channels::bgr}) {
      imageio::Picture picture;
      ASSERT_TRUE(imageio::decode(c.bytes, want, picture)) << c.name;
      EXPECT_EQ(picture.width(), c.width) << c.name;
      EXPECT_EQ(picture.height(), c.height) << c.name;
      EXPECT_EQ(picture.channels(), static_cast<int>(want)) << c.name;
    }
  }
  imageio::Picture cut;
  ASSERT_TRUE(imageio::decode(cases[0].bytes, imageio::Channels::grey, cut));
  EXPECT_EQ(cut.data()[cut.row_bytes() * 22 + 36], 128);  // the last pixel was never in the data
}

TEST(ImageFiles, WhatDoesNotDecodeLeavesThePictureEmpty) {
  const std::string jpeg = testing::jpeg_of(colour_picture());
  const std::string png = testing::png_of(grey_picture());
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"text", "not a picture at all"},
      {"a JPEG's start only", jpeg.substr(0, 40)},
      {"a PNG cut inside its pixels", png.substr(0, png.size() - 30)},
      {"a PNG signature and junk", "\x89PNG\r\n\x1A\n" + std::string(60, 'x')},
      {"a TIFF head and junk", std::string("II*\0\x08\0\0\0", 8) + std::string(40, '\xFF')},
      {"a bitmap", "BM" + std::string(60, '\0')},
  };
  imageio::Picture picture;
  for (const auto& c : cases) {
    ASSERT_TRUE(imageio::decode(jpeg, imageio::Channels::bgr, picture)) << c.name;
    EXPECT_FALSE(imageio::decode(c.bytes, imageio::Channels::grey, picture)) << c.name;
    EXPECT_TRUE(picture.empty()) << c.name;
  }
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
