// Photos decoded at the size they are shown and turned upright by their photo's
// EXIF orientation (the one decoding every photo widget uses), the decoder that
// runs them off the GUI thread with the newest request of each key waiting;
// the plan line in a label.

#include "app/ui/widgets/photo_decode.h"

#include <memory>
#include <optional>
#include <vector>

#include <QBuffer>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/core/run_texts.h"
#include "app/ui/widgets/plan_line.h"
#include "app/ui/widgets/style.h"
#include "tests/app/core/tiff_bytes.h"
#include "tests/app/ui/decode_steps.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/large_photos.h"
#include "tests/app/ui/photo_fixtures.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

using testing::looks_upright;
using testing::photo;

TEST(DecodePhoto, FixturesStandUpright) {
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
    const PhotoPicture pm = decode_photo(p.path, p.jpeg, {});
    EXPECT_EQ(pm.picture.size(), c.size) << c.file;
    EXPECT_FALSE(pm.reduced) << c.file;
    EXPECT_TRUE(pm.fitted.isNull()) << c.file;  // no box, no fit
    EXPECT_TRUE(looks_upright(pm.picture)) << c.file;
    // Without the photo's file the picture stays as stored: only the raw's own
    // directory says how its preview is to be turned.
    const PhotoPicture stored = decode_photo({}, p.jpeg, {});
    EXPECT_EQ(stored.picture.size(), QSize(240, 160)) << c.file;
    EXPECT_EQ(looks_upright(stored.picture), QString(c.file) == "landscape.jpg") << c.file;
  }
}

TEST(DecodePhoto, NothingToDecode) {
  const testing::PhotoFixture p = photo("portrait6.jpg");
  for (const Bytes& bytes :
       {Bytes(), testing::bytes_of(""), testing::bytes_of("not a picture at all"),
        testing::bytes_of(p.jpeg->substr(0, 40)), testing::bytes_of(p.jpeg->substr(0, p.jpeg->size() / 2))}) {
    const PhotoPicture pm = decode_photo(p.path, bytes, {300, 200});
    EXPECT_TRUE(pm.picture.isNull()) << (bytes ? bytes->size() : 0);
    EXPECT_TRUE(pm.fitted.isNull());
  }
}

// The decoder makes the least picture that still covers the box, an eighth
// at a time: the portrait fixture is stored 240 x 160, standing 160 x 240.
TEST(DecodePhoto, TheLeastSizeThatCoversTheBoxUpright) {
  const testing::PhotoFixture p = photo("portrait6.jpg");
  const struct {
    QSize box;
    QSize decoded;
    bool reduced;
    QSize fitted;
  } cases[] = {
      {{20, 30}, {20, 30}, true, {20, 30}},            // an eighth
      {{21, 31}, {40, 60}, true, {20, 31}},            // just past an eighth: two
      {{100, 100}, {80, 120}, true, {66, 100}},        // half: the height decides
      {{81, 120}, {80, 120}, true, {80, 120}},         // the width has room to spare
      {{80, 121}, {80, 120}, true, {80, 121}},         // the fit's rounding: a pixel taller
      {{82, 124}, {100, 150}, true, {82, 124}},        // past half: five eighths
      {{160, 240}, {160, 240}, false, {160, 240}},     // the whole photo
      {{1000, 1000}, {160, 240}, false, {666, 1000}},  // enlarged, from the whole photo
      {{}, {160, 240}, false, {0, 0}},                 // no box: nothing fitted
  };
  for (const auto& c : cases) {
    const PhotoPicture pm = decode_photo(p.path, p.jpeg, c.box);
    EXPECT_EQ(pm.picture.size(), c.decoded) << c.box.width() << " x " << c.box.height();
    EXPECT_EQ(pm.reduced, c.reduced) << c.box.width() << " x " << c.box.height();
    EXPECT_EQ(pm.fitted.size(), c.fitted) << c.box.width() << " x " << c.box.height();
    EXPECT_EQ(pm.box, c.box);
    EXPECT_TRUE(looks_upright(pm.picture)) << c.box.width() << " x " << c.box.height();
  }
  // A PNG preview has no reduced decode: it comes whole.
  QImage image = QImage(240, 160, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const PhotoPicture pm = decode_photo({}, testing::bytes_of(png.toStdString()), {30, 20});
  EXPECT_EQ(pm.picture.size(), QSize(240, 160));
  EXPECT_FALSE(pm.reduced);
  EXPECT_EQ(pm.fitted.size(), QSize(30, 20));
}

// Decoding at the size shown looks as decoding the whole photo and scaling it
// did, for the boxes of a strip frame, a tab's preview and the full view.
TEST(DecodePhoto, LooksAsTheWholePhotoDecodedAndScaled) {
  testing::TempDir tmp;
  for (const int orientation : {1, 6}) {
    const bool portrait = orientation == 6;
    const testing::PhotoFixture p =
        testing::camera_photo(tmp, "o" + std::to_string(orientation) + ".jpg", portrait ? 2000 : 3000,
                              portrait ? 3000 : 2000, orientation);
    for (const QSize box : {QSize(171, 114), QSize(396, 256), QSize(1202, 596), QSize(1689, 852)}) {
      const PhotoPicture pm = decode_photo(p.path, p.jpeg, box);
      const QImage before = testing::full_decode_fitted(p, orientation, box);
      ASSERT_EQ(pm.fitted.size(), before.size());
      EXPECT_TRUE(looks_upright(pm.fitted));
      EXPECT_LE(testing::mean_difference(pm.fitted, before), 2.0)
          << "orientation " << orientation << ", " << box.width() << " x " << box.height();
    }
  }
}

// A 3 x 2 picture of six colours, to follow each pixel through a turn.
QImage six_colours() {
  QImage image(3, 2, QImage::Format_RGB32);
  const QRgb colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, colours[y][x] | 0xFF000000u);
  }
  return image;
}

TEST(Upright, TurnsByTheOrientationOnly) {
  const QImage in = six_colours();
  // Where the turned picture's pixel (x, y) comes from in the stored one.
  using Source = QPoint (*)(int x, int y);
  const struct {
    std::optional<int> orientation;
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
      {std::nullopt, {3, 2}, nullptr},
  };
  for (const auto& c : cases) {
    const int o = c.orientation.value_or(0);
    const QImage out = upright(in, c.orientation);
    ASSERT_EQ(out.size(), c.size) << o;
    if (!c.from) {
      // The same picture, not a copy.
      EXPECT_EQ(out.cacheKey(), in.cacheKey()) << o;
      continue;
    }
    for (int y = 0; y < c.size.height(); ++y) {
      for (int x = 0; x < c.size.width(); ++x) {
        EXPECT_EQ(QColor(out.pixel(x, y)), QColor(in.pixel(c.from(x, y)))) << o << " at " << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(upright(QImage(), 6).isNull());
}

// The orientation comes from the photo file, read on the decoding thread: a
// raw whose directory says 6 stands its preview up; a missing file leaves it.
TEST(DecodePhoto, TheTurnIsReadFromThePhotoFile) {
  testing::TempDir tmp;
  const testing::PhotoFixture land = photo("landscape.jpg");
  const struct {
    const char* name;
    std::string file;  // empty: not written
    QSize size;
  } cases[] = {
      {"six.nef", pivotta::testing::tiff({{274, 6}}), {160, 240}},
      {"three.nef", pivotta::testing::tiff({{274, 3}}), {240, 160}},
      {"mirrored.nef", pivotta::testing::tiff({{274, 2}}), {240, 160}},
      {"missing.nef", "", {240, 160}},
  };
  for (const auto& c : cases) {
    const QString path =
        c.file.empty() ? path_to_qstring(tmp / c.name) : path_to_qstring(tmp.write(c.name, c.file));
    EXPECT_EQ(decode_photo(path, land.jpeg, {}).picture.size(), c.size) << c.name;
  }
}

// ---------------------------------------------------------------- the decoder and its clients

struct Received {
  int key;
  std::uint64_t tag;
  std::uint64_t seq;
  QSize size;
};

struct Receiver {
  QObject context;
  std::vector<Received> got;
  DecodeClient client{&context, [this](int key, std::uint64_t tag, std::uint64_t seq, const PhotoPicture& p) {
                        got.push_back({key, tag, seq, p.picture.size()});
                      }};
};

TEST(PhotoDecoder, ANewRequestReplacesTheWaitingOneOfItsKeyOnly) {
  const testing::PhotoFixture land = photo("landscape.jpg");
  testing::DecodeSteps steps;
  Receiver a, b;
  a.client.set_decoder(steps.decoder);
  b.client.set_decoder(steps.decoder);
  const std::uint64_t first = a.client.request(1, 10, land.path, land.jpeg, {30, 20});
  const std::uint64_t second = a.client.request(1, 11, land.path, land.jpeg, {60, 40});
  a.client.request(2, 12, land.path, land.jpeg, {120, 80});
  b.client.request(1, 13, land.path, land.jpeg, {240, 160});  // another client's key 1
  EXPECT_GT(second, first);
  EXPECT_EQ(steps.waiting(), 3u);
  EXPECT_TRUE(a.client.pending(1));
  EXPECT_EQ(steps.settle(), 3u);
  ASSERT_EQ(a.got.size(), 2u);
  EXPECT_EQ(a.got[0].key, 1);
  EXPECT_EQ(a.got[0].tag, 11u);
  EXPECT_EQ(a.got[0].seq, second);
  EXPECT_EQ(a.got[0].size, QSize(60, 40));
  EXPECT_EQ(a.got[1].size, QSize(120, 80));
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0].size, QSize(240, 160));
  EXPECT_FALSE(a.client.pending(1));
  EXPECT_EQ(steps.decoder->decoded(), 3u);
}

TEST(PhotoDecoder, CancelledAndOrphanedResultsAreNotDelivered) {
  const testing::PhotoFixture land = photo("landscape.jpg");
  testing::DecodeSteps steps;
  Receiver a;
  a.client.set_decoder(steps.decoder);
  // Cancelled while waiting: never decoded.
  a.client.request(1, 0, land.path, land.jpeg, {30, 20});
  a.client.request(2, 0, land.path, land.jpeg, {30, 20});
  a.client.cancel(1);
  EXPECT_FALSE(a.client.pending(1));
  EXPECT_EQ(steps.waiting(), 1u);
  // Cancelled once decoded, on its way back: not delivered.
  ASSERT_EQ(steps.decoder->run_waiting(), 1u);
  a.client.cancel_all();
  steps.settle();
  EXPECT_TRUE(a.got.empty());
  // A client that goes takes its waiting requests with it, and what was on its
  // way back is dropped.
  auto gone = std::make_unique<Receiver>();
  gone->client.set_decoder(steps.decoder);
  gone->client.request(1, 0, land.path, land.jpeg, {30, 20});
  gone->client.request(2, 0, land.path, land.jpeg, {30, 20});
  ASSERT_EQ(steps.decoder->run_waiting(), 2u);
  gone->client.request(3, 0, land.path, land.jpeg, {30, 20});
  gone.reset();
  EXPECT_EQ(steps.waiting(), 0u);
  EXPECT_EQ(steps.settle(), 0u);
}

// The decoder's own thread decodes and the result arrives on the GUI thread,
// through its event loop (waited for by that loop, not by polling).
TEST(PhotoDecoder, ItsOwnThreadHandsResultsToTheGuiThread) {
  const testing::PhotoFixture land = photo("landscape.jpg");
  QEventLoop loop;
  Qt::HANDLE on = nullptr;
  QSize size;
  QObject context;
  DecodeClient client(&context, [&](int, std::uint64_t, std::uint64_t, const PhotoPicture& p) {
    on = QThread::currentThreadId();
    size = p.picture.size();
    loop.quit();
  });
  client.request(1, 0, land.path, land.jpeg, {60, 40});
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a bound, should the thread never answer
  loop.exec();
  EXPECT_EQ(on, QThread::currentThreadId());
  EXPECT_EQ(size, QSize(60, 40));
  EXPECT_EQ(client.decoder()->decoded(), 1u);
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
