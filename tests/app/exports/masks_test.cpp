// Object masks: drawn scenes whose right mask is plain to see (silhouettes,
// specks, a ring, two objects), the threshold's limits, growing, the preview's
// tint and size, the PNG round trip, the choice of each mask's source, and
// every mask and preview against the same steps in python3-opencv, pixel for
// pixel. In a build without OpenCV, the refusals instead.

#include "app/exports/masks.h"

#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/core/atomic_file.h"
#include "daderuvid/pyfmt.h"
#include "tests/support/without_libraries.h"
#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta {
namespace {

using testing::TempDir;

std::string encode(const cv::Mat& img, const char* ext = ".png") {
  return std::string_view(ext) == ".jpg" ? testing::jpeg_of(img) : testing::png_of(img);
}

cv::Mat view(const Mask& m) {
  return cv::Mat(static_cast<int>(m.height), static_cast<int>(m.width), CV_8UC1,
                 const_cast<std::uint8_t*>(m.pixels.data()));
}

// A scene of `w` x `h`: background `bg`, and what `draw` puts on it in `fg`.
template <class Draw>
std::string scene(int w, int h, int bg, int fg, Draw draw, const char* ext = ".png") {
  cv::Mat img(h, w, CV_8UC1, cv::Scalar(bg));
  draw(img, cv::Scalar(fg));
  return encode(img, ext);
}

bool white_at(const Mask& m, int x, int y) { return m.pixels[static_cast<std::size_t>(y * m.width + x)] == 255; }

std::int64_t white_count(const Mask& m) { return std::count(m.pixels.begin(), m.pixels.end(), 255); }

bool two_valued(const Mask& m) {
  return std::all_of(m.pixels.begin(), m.pixels.end(), [](std::uint8_t v) { return v == 0 || v == 255; });
}

class Masks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!masks_available()) GTEST_SKIP() << "this build makes no masks (see WithoutOpenCV)";
  }
};

// Each choice the PHOTOGRAMMETRY tab offers keeps the object its label names:
// darker than the background, or brighter.
TEST_F(Masks, EachMaskChoiceKeepsTheObjectItsLabelNames) {
  const auto disc = [](cv::Mat& img, cv::Scalar c) { cv::circle(img, {300, 200}, 100, c, cv::FILLED); };
  for (const auto& [key, label] : MASK_SOURCE) {
    const bool darker = std::string_view(label).starts_with("Object darker");
    ASSERT_TRUE(darker || std::string_view(label).starts_with("Object brighter")) << label;
    const MadeMask m = make_mask(darker ? scene(600, 400, 240, 20, disc) : scene(600, 400, 20, 240, disc), key, 0, 0);
    EXPECT_TRUE(white_at(m.mask, 300, 200)) << key;
    EXPECT_FALSE(white_at(m.mask, 10, 10)) << key;
  }
}

TEST_F(Masks, SilhouettesSpecksRingsAndTwoObjects) {
  const auto disc = [](cv::Mat& img, cv::Scalar c) { cv::circle(img, {600, 450}, 200, c, cv::FILLED); };
  // A dark silhouette on a backlight is the object with "dark".
  const MadeMask dark = make_mask(scene(1200, 900, 240, 20, disc), "dark", 0, 0);
  EXPECT_EQ(dark.mask.width, 1200);
  EXPECT_EQ(dark.mask.height, 900);
  EXPECT_TRUE(white_at(dark.mask, 600, 450));
  EXPECT_FALSE(white_at(dark.mask, 20, 20));
  EXPECT_TRUE(two_valued(dark.mask));
  EXPECT_GT(dark.threshold, 20);
  EXPECT_LT(dark.threshold, 240);
  // With "bright" (or any other text) the bright part is kept: a lit object on
  // a dark backdrop; on the backlit scene the bright backdrop, whose outline is
  // the picture's edge, fills everything.
  for (const char* source : {"bright", "anything"}) {
    const MadeMask lit = make_mask(scene(1200, 900, 20, 240, disc), source, 0, 0);
    EXPECT_TRUE(white_at(lit.mask, 600, 450)) << source;
    EXPECT_FALSE(white_at(lit.mask, 20, 20)) << source;
    EXPECT_EQ(white_count(make_mask(scene(1200, 900, 240, 20, disc), source, 0, 0).mask), 1200 * 900) << source;
  }
  // Specks under 0.2 % of the picture go: all black, and still a mask.
  const MadeMask specks = make_mask(scene(1200, 900, 20, 240,
                                          [](cv::Mat& img, cv::Scalar c) {
                                            for (int i = 0; i < 12; ++i) cv::circle(img, {80 + 90 * i, 300}, 12, c, cv::FILLED);
                                          }),
                                    "bright", 0, 0);
  EXPECT_EQ(white_count(specks.mask), 0);
  // A ring comes out a filled disc; two separate objects are both kept.
  const MadeMask ring = make_mask(scene(1200, 900, 20, 230,
                                        [](cv::Mat& img, cv::Scalar c) { cv::circle(img, {600, 450}, 250, c, 60); }),
                                  "bright", 0, 0);
  EXPECT_TRUE(white_at(ring.mask, 600, 450));
  const MadeMask two = make_mask(scene(1200, 900, 20, 230,
                                       [](cv::Mat& img, cv::Scalar c) {
                                         cv::rectangle(img, cv::Rect(100, 100, 200, 300), c, cv::FILLED);
                                         cv::rectangle(img, cv::Rect(800, 400, 250, 250), c, cv::FILLED);
                                       }),
                                 "bright", 0, 0);
  EXPECT_TRUE(white_at(two.mask, 200, 250));
  EXPECT_TRUE(white_at(two.mask, 900, 500));
  EXPECT_FALSE(white_at(two.mask, 600, 300));
}

TEST_F(Masks, ThresholdLimitsAndGrowing) {
  const std::string square = scene(1200, 900, 20, 230, [](cv::Mat& img, cv::Scalar c) {
    cv::rectangle(img, cv::Rect(400, 300, 400, 300), c, cv::FILLED);
  });
  EXPECT_EQ(make_mask(square, "bright", 1000, 0).threshold, 254.0);
  EXPECT_EQ(make_mask(square, "bright", -1000, 0).threshold, 1.0);
  // At its own size, grow 5 dilates by 5 pixels each way (an 11 x 11 ellipse).
  const Mask plain = make_mask(square, "bright", 0, 0).mask;
  const Mask grown = make_mask(square, "bright", 0, 5).mask;
  EXPECT_TRUE(white_at(plain, 400, 450));
  EXPECT_FALSE(white_at(plain, 398, 450));
  EXPECT_TRUE(white_at(grown, 395, 450));
  EXPECT_FALSE(white_at(grown, 394, 450));
  // A 6000 x 4000 photo is worked on at 1600 x 1066: grow 1 is then no growth.
  const std::string big = scene(6000, 4000, 235, 25, [](cv::Mat& img, cv::Scalar c) {
    cv::rectangle(img, cv::Rect(2000, 1000, 2000, 2000), c, cv::FILLED);
  }, ".jpg");
  const Mask big0 = make_mask(big, "dark", 0, 0).mask;
  const Mask big1 = make_mask(big, "dark", 0, 1).mask;
  EXPECT_EQ(big0.width, 6000);
  EXPECT_EQ(big0.height, 4000);
  EXPECT_EQ(big0, big1);
  EXPECT_GT(white_count(make_mask(big, "dark", 0, 10).mask), white_count(big0));
}

// The refusal says what is wrong with the photo; the masks step and the
// tab's preview show it.
TEST_F(Masks, UnreadablePhotos) {
  const struct {
    std::string data;
    const char* reason;
  } cases[] = {
      {std::string(), "is empty"},
      {std::string("not a picture"), "is not a JPEG, PNG or TIFF image"},
      {testing::png_claiming(32768, 32768), "is 32768 x 32768 pixels, more than any camera makes (at most 160 million)"},
  };
  for (const auto& c : cases) {
    try {
      make_mask(c.data, "dark", 0, 6);
      ADD_FAILURE() << c.reason;
    } catch (const PhotoUnreadable& e) {
      EXPECT_EQ(e.what(), "The photo could not be read: it " + std::string(c.reason) + ".");
      EXPECT_EQ(e.reason(), c.reason);
    }
    try {
      mask_preview(c.data, Mask{.width = 1, .height = 1, .pixels = {0}});
      ADD_FAILURE() << c.reason;
    } catch (const PhotoUnreadable& e) {
      EXPECT_EQ(e.what(), "The photo for the mask preview could not be read: it " + std::string(c.reason) + ".");
    }
  }
  EXPECT_EQ(decode_mask("garbage"), std::nullopt);
}

TEST_F(Masks, PngRoundTripAndResampling) {
  const Mask m = make_mask(scene(300, 200, 20, 230,
                                 [](cv::Mat& img, cv::Scalar c) { cv::circle(img, {150, 100}, 60, c, cv::FILLED); }),
                           "bright", 0, 0)
                     .mask;
  EXPECT_EQ(decode_mask(mask_png(m)), m);
  EXPECT_EQ(decode_mask(mask_png(m, PixelSize{300, 200})), m);
  const std::optional<Mask> bigger = decode_mask(mask_png(m, PixelSize{600, 500}));
  ASSERT_TRUE(bigger);
  EXPECT_EQ(bigger->width, 600);
  EXPECT_EQ(bigger->height, 500);
  EXPECT_TRUE(two_valued(*bigger));
  cv::Mat nearest;
  cv::resize(view(m), nearest, cv::Size(600, 500), 0, 0, cv::INTER_NEAREST);
  EXPECT_EQ(cv::countNonZero(nearest != view(*bigger)), 0);
  // An 8-bit greyscale PNG.
  const std::string png = mask_png(m);
  ASSERT_GT(png.size(), 26U);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
  EXPECT_EQ(png.substr(24, 2), std::string("\x08\x00", 2));  // IHDR: bit depth 8, colour type 0 (grey)
}

TEST_F(Masks, PreviewTintAndSize) {
  const struct {
    int w, h;
    int want_w, want_h;
  } sizes[] = {{1200, 800, 900, 600}, {600, 400, 600, 400}, {400, 1000, 360, 900}};
  for (const auto& s : sizes) {
    cv::Mat photo(s.h, s.w, CV_8UC3, cv::Scalar(255, 255, 255));
    photo(cv::Rect(0, 0, s.w / 2, s.h)).setTo(cv::Scalar(0, 0, 0));
    // Mask: the right half is the object, except a quarter below.
    Mask mask{.width = 4, .height = 4, .pixels = std::vector<std::uint8_t>(16, 0)};
    const QImage image = mask_preview(encode(photo, ".png"), mask);
    EXPECT_EQ(image.width(), s.want_w);
    EXPECT_EQ(image.height(), s.want_h);
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    const QRgb left = image.pixel(1, 1);
    const QRgb right = image.pixel(s.want_w - 2, 1);
    EXPECT_EQ(left, qRgb(150, 30, 45)) << s.w;
    EXPECT_EQ(right, qRgb(213, 93, 108)) << s.w;
  }
  // Inside the mask the photo is unchanged.
  cv::Mat grey(100, 100, CV_8UC3, cv::Scalar(90, 120, 150));
  const QImage kept = mask_preview(encode(grey), Mask{.width = 1, .height = 1, .pixels = {255}});
  EXPECT_EQ(kept.pixel(50, 50), qRgb(150, 120, 90));
}

TEST_F(Masks, SameAsPython) {
  TempDir tmp;
  const struct {
    const char* name;
    std::string photo;
    const char* source;
    int offset;
    int grow;
  } cases[] = {
      {"backlit vase", testing::object_jpeg(1200, 900, 40.0, true), "dark", 0, 6},
      {"lit vase", testing::object_jpeg(1200, 900, 200.0, false), "bright", 5, 3},
      {"large backlit", testing::object_jpeg(2400, 1800, 90.0, true), "dark", -12, 10},
      {"wide", testing::object_jpeg(3000, 1000, 10.0, true), "dark", 0, 7},
      {"tall lit", testing::object_jpeg(700, 1900, 300.0, false), "bright", 20, 0},
      {"small", testing::object_jpeg(160, 120, 0.0, true), "dark", 0, 6},
      {"6000 x 4000", testing::object_jpeg(6000, 4000, 135.0, true), "dark", 0, 10},
  };
  for (const auto& c : cases) {
    const auto photo = tmp.write(std::string(c.name) + ".jpg", c.photo);
    const auto want = tmp / (std::string(c.name) + ".py.png");
    const testing::ToolRun py =
        testing::run_tool("/usr/bin/python3", {(exports_test::tools_dir() / "mask_baseline.py").string(),
                                               "mask", photo.string(), c.source, std::to_string(c.offset),
                                               std::to_string(c.grow), want.string()});
    ASSERT_EQ(py.exit_code, 0) << py.err << " (scripts/bootstrap installs python3-opencv)";
    const MadeMask made = make_mask(c.photo, c.source, c.offset, c.grow);
    EXPECT_EQ(daderuvid::pyfmt::repr(made.threshold) + "\n", py.out) << c.name;
    const std::optional<Mask> baseline = decode_mask(read_file_bytes(want));
    ASSERT_TRUE(baseline) << c.name;
    EXPECT_EQ(made.mask, *baseline) << c.name;
    // The mask file itself: byte for byte what the baseline's encoder writes.
    EXPECT_TRUE(mask_png(made.mask) == read_file_bytes(want)) << c.name;
    EXPECT_GT(white_count(made.mask), 0) << c.name;

    // The preview of the same photo over that mask.
    const auto mask_file = tmp.write(std::string(c.name) + ".mask.png", mask_png(made.mask));
    const auto want_preview = tmp / (std::string(c.name) + ".preview.png");
    const testing::ToolRun pv = testing::run_tool(
        "/usr/bin/python3", {(exports_test::tools_dir() / "mask_baseline.py").string(),
                             "preview", photo.string(), mask_file.string(), want_preview.string()});
    ASSERT_EQ(pv.exit_code, 0) << pv.err;
    QImage expected;
    ASSERT_TRUE(expected.load(QString::fromStdString(want_preview.string())));
    EXPECT_EQ(mask_preview(c.photo, made.mask), expected.convertToFormat(QImage::Format_RGB888)) << c.name;
  }
}

TEST(MaskSources, TwinsOrThePhotosThemselves) {
  Session sess;
  const auto photo = [](const char* name, std::int64_t ring, std::int64_t stop, std::optional<const char*> path) {
    PhotoRecord r = exports_test::record({{"photo", name}});
    r.ring_i = ring;
    r.stop_i = stop;
    if (path) r.path = *path;
    return r;
  };
  sess.photos = {photo("a_r01_s001_b1.jpg", 1, 1, "/s/a1b1.jpg"), photo("a_r01_s001_b2.jpg", 1, 1, std::nullopt),
                 photo("a_r01_s002.jpg", 1, 2, "/s/a2.jpg"), photo("a_r02_s001.jpg", 2, 1, std::nullopt),
                 photo("dup.jpg", 1, 3, "/s/first.jpg"), photo("dup.NEF", 1, 4, "/s/second.nef")};
  sess.backlit = {photo("tw1.jpg", 1, 1, "/s/backlit/old.jpg"), photo("tw1b.jpg", 1, 1, "/s/backlit/new.jpg"),
                  photo("tw2.jpg", 1, 2, std::nullopt)};
  const std::map<std::string, std::filesystem::path> want{
      {"a_r01_s001_b1", "/s/backlit/new.jpg"},
      {"a_r01_s001_b2", "/s/backlit/new.jpg"},  // its own file is missing; the twin is not
      {"a_r01_s002", "/s/a2.jpg"},              // the twin's file is missing
      {"dup", "/s/second.nef"},
  };
  EXPECT_EQ(mask_sources(sess), want);
}

TEST(WithoutOpenCV, MasksAreRefusedWithTheWayOut) {
  if (masks_available()) GTEST_SKIP() << "this build makes masks";
  try {
    make_mask(testing::object_jpeg(160, 120, 0, true), "dark", 0, 6);
    FAIL();
  } catch (const ExportError& e) {
    EXPECT_EQ(e.what(), masks_unavailable());
    if (testsupport::in_child_without_libraries()) {
      // A module that cannot be loaded is named, not a build without OpenCV.
      EXPECT_THAT(e.what(), ::testing::StartsWith("Masks need OpenCV, " + testsupport::expected_module_text(
                                                                            testsupport::module_file("pivotta_masks"))));
    } else {
      EXPECT_EQ(e.what(), MASKS_NEED_OPENCV);
    }
  }
  EXPECT_THROW(mask_png(Mask{}), ExportError);
  EXPECT_THROW(mask_preview("x", Mask{}), ExportError);
  EXPECT_EQ(decode_mask("x"), std::nullopt);
}

}  // namespace
}  // namespace pivotta
