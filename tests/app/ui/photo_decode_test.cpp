// Pictures turned upright by their photo's EXIF orientation, and the one
// decoding of preview bytes both photo widgets use; the plan line in a label.

#include "app/ui/photo_decode.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/core/run_texts.h"
#include "app/ui/plan_line.h"
#include "app/ui/style.h"
#include "tests/app/core/tiff_bytes.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/photo_fixtures.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::looks_upright;
using testing::photo;

TEST(DecodeUpright, FixturesStandUpright) {
  const struct {
    const char* file;
    QSize size;
  } cases[] = {
      {"landscape.jpg", {240, 160}}, {"upside3.jpg", {240, 160}},     {"portrait6.jpg", {160, 240}},
      {"portrait8.jpg", {160, 240}}, {"portrait_mm.nef", {160, 240}}, {"portrait_ii.nef", {160, 240}},
  };
  for (const auto& c : cases) {
    const testing::PhotoFixture p = photo(c.file);
    ASSERT_FALSE(p.jpeg->empty()) << c.file;
    const QPixmap pm = decode_upright(p.path, p.jpeg);
    EXPECT_EQ(pm.size(), c.size) << c.file;
    EXPECT_TRUE(looks_upright(pm.toImage())) << c.file;
    // Without the photo's file the picture stays as stored: only the raw's own
    // directory says how its preview is to be turned.
    const QPixmap stored = decode_upright({}, p.jpeg);
    EXPECT_EQ(stored.size(), QSize(240, 160)) << c.file;
    EXPECT_EQ(looks_upright(stored.toImage()), QString(c.file) == "landscape.jpg") << c.file;
  }
}

TEST(DecodeUpright, NothingToDecode) {
  const testing::PhotoFixture p = photo("portrait6.jpg");
  EXPECT_TRUE(decode_upright(p.path, nullptr).isNull());
  EXPECT_TRUE(decode_upright(p.path, testing::bytes_of("")).isNull());
  EXPECT_TRUE(decode_upright(p.path, testing::bytes_of("not a picture at all")).isNull());
  EXPECT_TRUE(decode_upright(p.path, testing::bytes_of(p.jpeg->substr(0, 40))).isNull());
}

TEST(DecodeUpright, AReducedDecodeKeepsTheLongSideWithinTheLimit) {
  const testing::PhotoFixture p = photo("portrait6.jpg");
  const struct {
    int max_side;
    QSize size;
  } cases[] = {{0, {160, 240}}, {100, {66, 100}}, {240, {160, 240}}, {1024, {160, 240}}};
  for (const auto& c : cases) {
    const QPixmap pm = decode_upright(p.path, p.jpeg, c.max_side);
    EXPECT_EQ(pm.size(), c.size) << c.max_side;
    EXPECT_TRUE(looks_upright(pm.toImage())) << c.max_side;
  }
}

// A 3 x 2 picture of six colours, to follow each pixel through a turn.
QPixmap six_colours() {
  QImage image(3, 2, QImage::Format_RGB32);
  const QRgb colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, colours[y][x] | 0xFF000000u);
  }
  return QPixmap::fromImage(image);
}

TEST(Upright, TurnsByTheFilesOrientationOnly) {
  testing::TempDir tmp;
  const QPixmap pm = six_colours();
  const QImage in = pm.toImage();
  // Where the turned picture's pixel (x, y) comes from in the stored one.
  using Source = QPoint (*)(int x, int y);
  const struct {
    int orientation;
    QSize size;
    Source from;
  } cases[] = {
      {1, {3, 2}, nullptr},
      {2, {3, 2}, nullptr},
      {3, {3, 2}, [](int x, int y) { return QPoint(2 - x, 1 - y); }},
      {4, {3, 2}, nullptr},
      {5, {3, 2}, nullptr},
      {6, {2, 3}, [](int x, int y) { return QPoint(y, 1 - x); }},
      {7, {3, 2}, nullptr},
      {8, {2, 3}, [](int x, int y) { return QPoint(2 - y, x); }},
      {9, {3, 2}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string raw = pivotta::testing::tiff({{274, static_cast<std::uint16_t>(c.orientation)}});
    const QString path = path_to_qstring(tmp.write("o" + std::to_string(c.orientation) + ".nef", raw));
    const QPixmap out = upright(pm, path);
    ASSERT_EQ(out.size(), c.size) << c.orientation;
    if (!c.from) {
      // The same picture, not a copy.
      EXPECT_EQ(out.cacheKey(), pm.cacheKey()) << c.orientation;
      continue;
    }
    const QImage turned = out.toImage();
    for (int y = 0; y < c.size.height(); ++y) {
      for (int x = 0; x < c.size.width(); ++x) {
        const QPoint s = c.from(x, y);
        EXPECT_EQ(QColor(turned.pixel(x, y)), QColor(in.pixel(s)))
            << c.orientation << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(upright(pm, {}).cacheKey(), pm.cacheKey());
  EXPECT_EQ(upright(pm, path_to_qstring(tmp / "missing.nef")).cacheKey(), pm.cacheKey());
  EXPECT_TRUE(upright(QPixmap(), photo("portrait6.jpg").path).isNull());
}

TEST(SetPlan, RichTextFromThePlanAndNothingElseOfTheLabelChanges) {
  QLabel label;
  label.setObjectName("hint");
  label.setWordWrap(true);
  set_plan(&label, "24 positions <about 6 min>", {"Slider battery 18 %"}, {"No camera"});
  EXPECT_EQ(label.textFormat(), Qt::RichText);
  EXPECT_EQ(label.text().toStdString(),
            plan_html("24 positions <about 6 min>", {"Slider battery 18 %"}, {"No camera"}));
  EXPECT_EQ(label.objectName(), "hint");
  EXPECT_TRUE(label.wordWrap());
  label.resize(420, 70);
  label.show();
  const QImage image = testing::grab(&label, "plan_line");
  // The plan in the hint colour, the warning in amber, the blocker in red.
  // The rows each colour is drawn on: the plan first, then the amber line, then the red one.
  const auto rows_of = [&](std::string_view colour) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
      if (testing::count_colour(image, QRect(0, y, image.width(), 1), qcolor(colour), 8) > 0)
        rows.push_back(y);
    }
    return rows;
  };
  const std::vector<int> dim = rows_of(C_TEXT_DIM), amber = rows_of(C_WARN), red = rows_of(C_RED);
  ASSERT_FALSE(dim.empty());
  ASSERT_FALSE(amber.empty());
  ASSERT_FALSE(red.empty());
  EXPECT_LT(dim.back(), amber.front());
  EXPECT_LT(amber.back(), red.front());
  // The caller's brackets show as text.
  EXPECT_TRUE(label.text().contains("&lt;about 6 min&gt;"));
}

}  // namespace
}  // namespace pivotta
