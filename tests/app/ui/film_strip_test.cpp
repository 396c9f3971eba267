// The film strip: its layout as a pure function, the painted frames (outline,
// centred pictures, captions), the hit tests of presses and double-clicks, the
// sliding window of kept frames, and their pictures decoded off the GUI thread
// at the size the frames are shown (nothing while hidden, only kept frames).
// The decoder is one the test steps (decode_steps.h).

#include "app/ui/widgets/film_strip.h"

#include <cmath>
#include <string>
#include <vector>

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/decode_steps.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/large_photos.h"
#include "tests/app/ui/photo_fixtures.h"

namespace pivotta {
namespace {

using testing::colour_at;
using testing::count_colour;
using testing::DecodeSteps;
using testing::hex;
using testing::looks_upright;
using testing::photo;

bool near(const QRectF& a, const QRectF& b) {
  return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 &&
         std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
}

TEST(StripRects, Layouts) {
  const double w9 = 530.0 / 9;
  const struct {
    const char* name;
    int W, H, n, keep;
    std::vector<double> lefts;
    double w, h, y;
  } cases[] = {
      {"600 x 120, three frames", 600, 120, 3, 3, {68, 247, 426}, 171, 114, 3},
      {"600 x 120, one frame", 600, 120, 1, 3, {426}, 171, 114, 3},
      {"400 x 200, three frames", 400, 200, 3, 3, {3, 137, 271}, 126, 84, 58},
      {"400 x 200, two frames", 400, 200, 2, 3, {137, 271}, 126, 84, 58},
      {"600 x 120, nine of nine",
       600,
       120,
       9,
       9,
       {3, 3 + (w9 + 8), 3 + 2 * (w9 + 8), 3 + 3 * (w9 + 8), 3 + 4 * (w9 + 8), 3 + 5 * (w9 + 8),
        3 + 6 * (w9 + 8), 3 + 7 * (w9 + 8), 3 + 8 * (w9 + 8)},
       w9,
       w9 / 1.5,
       (120 - w9 / 1.5) / 2},
      {"keep one", 600, 120, 1, 1, {426}, 171, 114, 3},
      {"23 px wide: a sliver", 23, 60, 1, 3, {23 - 1.0 / 3 - 3}, 1.0 / 3, 1.0 / 4.5, 30 - 1.0 / 9},
      {"20 x 60: too narrow", 20, 60, 3, 3, {}, 0, 0, 0},
      {"22 x 60: frames of width 0", 22, 60, 1, 3, {}, 0, 0, 0},
      {"6 px high: frames of height 0", 600, 6, 1, 3, {}, 0, 0, 0},
      {"no frames", 600, 120, 0, 3, {}, 0, 0, 0},
      {"no width", 0, 120, 2, 3, {}, 0, 0, 0},
      {"negative height", 600, -5, 2, 3, {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::vector<QRectF> got = strip_rects(c.W, c.H, c.n, c.keep);
    ASSERT_EQ(got.size(), c.lefts.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(near(got[i], QRectF(c.lefts[i], c.y, c.w, c.h))) << c.name << " frame " << i;
      // Inside the strip, always.
      EXPECT_GE(got[i].left(), 0) << c.name;
      EXPECT_LE(got[i].right(), c.W) << c.name;
    }
  }
}

// A strip with an outer widget that counts the presses the strip passes on; its
// pictures decode through `steps`.
struct Host : QWidget {
  int presses = 0;
  DecodeSteps steps;
  FilmStrip* strip = new FilmStrip(this);
  Host() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(strip);
    strip->set_decoder(steps.decoder);
    resize(600, 120);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(FilmStrip, StartsEmptyWithItsSettings) {
  FilmStrip strip;
  EXPECT_EQ(FilmStrip::KEEP_DEFAULT, 3);
  EXPECT_EQ(strip.keep(), 3);
  EXPECT_TRUE(strip.items().empty());
  EXPECT_EQ(strip.minimumHeight(), 60);
  EXPECT_EQ(strip.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(strip.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(strip.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(strip.toolTip(),
            "The last frames, newest on the right (outlined). Double-click one to see it full size.");
}

TEST(FilmStrip, KeepsTheLastFramesWithTheirCaptions) {
  FilmStrip strip;
  const testing::PhotoFixture land = photo("landscape.jpg");
  const struct {
    QString path;
    QString label;
    QString caption;
  } adds[] = {
      {"/s/DSC_0001.NEF", "", "DSC_0001"},
      {"/s/pano.row2.jpg", "", "pano.row2"},
      {"/s/DSC_0003.NEF", "Frame 3 of 40", "Frame 3 of 40"},
      {"/s/.hidden", "", ".hidden"},
      {"", "", ""},
  };
  std::vector<QString> captions;
  for (const auto& a : adds) {
    strip.add(a.path, land.jpeg, a.label);
    captions.push_back(a.caption);
    const std::size_t kept = std::min<std::size_t>(captions.size(), 3);
    ASSERT_EQ(strip.items().size(), kept);
    // The oldest went first; the rest moved one slot to the left.
    for (std::size_t i = 0; i < kept; ++i) {
      EXPECT_EQ(strip.items()[i].label, captions[captions.size() - kept + i]);
    }
  }
  EXPECT_EQ(strip.items().front().path, "/s/DSC_0003.NEF");
  strip.set_keep(2);  // the oldest beyond the new number go at once
  ASSERT_EQ(strip.items().size(), 2u);
  EXPECT_EQ(strip.items().front().path, "/s/.hidden");
  strip.set_keep(0);
  EXPECT_EQ(strip.keep(), 1);
  EXPECT_EQ(strip.items().size(), 1u);
  strip.clear();
  EXPECT_TRUE(strip.items().empty());
  strip.set_keep(9);
  for (int i = 0; i < 12; ++i) strip.add(QString("/s/%1.jpg").arg(i), nullptr);
  EXPECT_EQ(strip.items().size(), 9u);
  EXPECT_EQ(strip.items().front().label, "3");
}

TEST(FilmStrip, FramesWithoutAPicture) {
  Host host;
  FilmStrip& strip = *host.strip;
  host.show();
  strip.add("/s/a.NEF", nullptr);
  strip.add("/s/b.NEF", testing::bytes_of(""));
  strip.add("/s/c.NEF", testing::bytes_of("not a jpeg"));
  // Only bytes are sent to the decoder; they turn out not to be a picture.
  const std::vector<bool> decoding = {false, false, true};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(strip.items()[i].decoding, decoding[i]) << i;
  EXPECT_EQ(host.steps.settle(), 1u);
  for (const FilmStrip::Frame& f : strip.items()) {
    EXPECT_TRUE(f.paint.isNull()) << f.path.toStdString();
    EXPECT_FALSE(f.decoding) << f.path.toStdString();
  }
  // Asked for nothing again, whatever the strip's size.
  host.resize(900, 200);
  EXPECT_EQ(host.steps.settle(), 0u);
}

TEST(FilmStrip, PaintsOutlinesCentredPicturesAndCaptions) {
  Host host;
  FilmStrip& strip = *host.strip;
  host.show();
  ASSERT_EQ(strip.size(), QSize(600, 120));
  const QImage empty = testing::grab(&host, "film_strip_empty");
  const testing::PhotoFixture land = photo("landscape.jpg");
  const testing::PhotoFixture port = photo("portrait6.jpg");
  const testing::PhotoFixture raw = photo("portrait_mm.nef");
  strip.add(raw.path, raw.jpeg);  // dropped by the fourth
  strip.add(port.path, port.jpeg);
  strip.add("/s/DSC_0100.NEF", nullptr);
  strip.add(land.path, land.jpeg);
  // Frames whose pictures are still to come show black in their outline.
  const QImage waiting = testing::grab(&host, "film_strip_decoding");
  EXPECT_EQ(colour_at(waiting, 150, 60), hex(qcolor(C_BLACK)));
  EXPECT_EQ(count_colour(waiting, QRect(72, 95, 60, 20), qcolor(C_TEXT), 40), 0);
  EXPECT_EQ(host.steps.settle(), 2u);  // the first frame went before it was decoded
  const QImage image = testing::grab(&host, "film_strip_three");
  // Frames at 68, 247 and 426, 171 x 114 at y = 3.
  const QColor black = qcolor(C_BLACK), rule = qcolor(C_TEAL_RULE), teal = qcolor(C_TEAL);
  // The portrait stands upright at 76 x 114 in the middle of the first frame,
  // black bars on both sides.
  EXPECT_TRUE(looks_upright(image, 115, 3, 76, 114));
  EXPECT_EQ(colour_at(image, 90, 60), hex(black));
  EXPECT_EQ(colour_at(image, 113, 60), hex(black));
  EXPECT_EQ(colour_at(image, 192, 60), hex(black));
  EXPECT_EQ(colour_at(image, 230, 60), hex(black));
  // Older frames: a 1 px rule inset by one pixel.
  for (const int x : {69, 248}) {
    EXPECT_EQ(colour_at(image, x, 60), hex(rule)) << x;
    EXPECT_EQ(colour_at(image, x + 1, 60), hex(black)) << x;
  }
  EXPECT_EQ(count_colour(image, QRect(60, 0, 360, 120), teal), 0);
  // The newest: 3 px of teal along its inset edge, over the picture.
  EXPECT_EQ(colour_at(image, 426, 60), hex(teal));
  EXPECT_EQ(colour_at(image, 427, 60), hex(teal));
  EXPECT_EQ(colour_at(image, 428, 60), hex(teal));
  EXPECT_NE(colour_at(image, 430, 60), hex(teal));
  EXPECT_GT(count_colour(image, QRect(420, 0, 180, 120), teal), 3 * 2 * (169 + 112) - 40);
  // The frame without a picture: its name, centred in dim text, no caption.
  const QRect middle(247 + 10, 3 + 10, 151, 94);
  EXPECT_GT(count_colour(image, middle, qcolor(C_TEXT_DIM), 40), 10);
  EXPECT_EQ(count_colour(image, QRect(250, 90, 165, 25), qcolor(C_TEXT), 40), 0);
  // Frames with a picture carry their caption at the bottom left, in white.
  EXPECT_GT(count_colour(image, QRect(72, 95, 60, 20), qcolor(C_TEXT), 40), 10);
  // An empty strip paints nothing of its own.
  strip.clear();
  EXPECT_EQ(testing::grab(&host, "film_strip_cleared"), empty);
  // Nine slots: the first frame starts 3 px in, the newest ends 3 px before the edge.
  strip.set_keep(9);
  for (int i = 0; i < 9; ++i) strip.add(i % 2 ? port.path : land.path, i % 2 ? port.jpeg : land.jpeg);
  host.steps.settle();
  const QImage nine = testing::grab(&host, "film_strip_nine");
  EXPECT_EQ(colour_at(nine, 4, 60), hex(rule));
  EXPECT_EQ(colour_at(nine, 596, 60), hex(teal));
  EXPECT_NE(colour_at(nine, 1, 60), hex(black));
}

TEST(FilmStrip, PressesAndDoubleClicksHitFrames) {
  Host host;
  FilmStrip& strip = *host.strip;
  host.show();
  const testing::PhotoFixture land = photo("landscape.jpg");
  const testing::PhotoFixture port = photo("portrait8.jpg");
  QSignalSpy picked(&strip, &FilmStrip::picked);
  QSignalSpy opened(&strip, &FilmStrip::opened);
  // Through the window, as the system delivers them: a double-click is a press,
  // a release, a second press with the double-click, and a release.
  QWindow* window = host.windowHandle();
  // An empty strip: nothing is hit.
  QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(500, 60));
  EXPECT_EQ(picked.count() + opened.count(), 0);
  strip.add(port.path, port.jpeg);
  strip.add("/s/DSC_0100.NEF", nullptr);
  strip.add(land.path, land.jpeg);
  host.steps.settle();
  host.presses = 0;

  const struct {
    const char* name;
    QPoint at;
    Qt::MouseButton button;
    int frame;  // -1: none
  } presses[] = {
      {"first frame", {150, 60}, Qt::LeftButton, 0},
      {"frame without a picture", {330, 60}, Qt::LeftButton, 1},
      {"newest, right button", {500, 60}, Qt::RightButton, 2},
      {"newest, its corner", {426, 3}, Qt::LeftButton, 2},
      {"the gap", {243, 60}, Qt::LeftButton, -1},
      {"left margin", {30, 60}, Qt::LeftButton, -1},
      {"above the frames", {150, 1}, Qt::LeftButton, -1},
      {"right edge", {598, 60}, Qt::LeftButton, -1},
  };
  for (const auto& p : presses) {
    picked.clear();
    const int before = host.presses;
    QTest::mouseClick(window, p.button, {}, p.at);
    if (p.frame < 0) {
      EXPECT_EQ(picked.count(), 0) << p.name;
      EXPECT_EQ(host.presses, before + 1) << p.name;  // QWidget's own handling passes it on
      continue;
    }
    ASSERT_EQ(picked.count(), 1) << p.name;
    EXPECT_EQ(host.presses, before) << p.name;
    const FilmStrip::Frame& f = strip.items()[static_cast<std::size_t>(p.frame)];
    EXPECT_EQ(picked[0][0].toString(), f.path) << p.name;
    const QPixmap pm = picked[0][1].value<QPixmap>();
    EXPECT_EQ(pm.isNull(), f.paint.isNull()) << p.name;
  }
  // The picture the frame shows is handed out, upright: decoded at half size,
  // the least that covers its 171 x 114 frame.
  picked.clear();
  QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(150, 60));
  ASSERT_EQ(picked.count(), 1);
  const QPixmap first = picked[0][1].value<QPixmap>();
  EXPECT_EQ(first.size(), QSize(80, 120));
  EXPECT_TRUE(looks_upright(first.toImage()));

  // Double-clicks: picked from the first press, then opened for a picture only.
  const struct {
    const char* name;
    QPoint at;
    int opened;
  } doubles[] = {{"newest", {500, 60}, 1}, {"no picture", {330, 60}, 0}, {"gap", {243, 60}, 0}};
  for (const auto& d : doubles) {
    picked.clear();
    opened.clear();
    std::vector<std::string> order;
    const auto a = QObject::connect(&strip, &FilmStrip::picked, [&] { order.push_back("picked"); });
    const auto b = QObject::connect(&strip, &FilmStrip::opened, [&] { order.push_back("opened"); });
    QTest::mouseDClick(window, Qt::LeftButton, {}, d.at);
    // The full view's picture is decoded first: the whole photo, here.
    EXPECT_EQ(host.steps.settle(), static_cast<std::size_t>(d.opened)) << d.name;
    QObject::disconnect(a);
    QObject::disconnect(b);
    EXPECT_EQ(opened.count(), d.opened) << d.name;
    if (d.opened) {
      ASSERT_FALSE(order.empty());
      EXPECT_EQ(order.front(), "picked") << d.name;
      EXPECT_EQ(order.back(), "opened") << d.name;
      EXPECT_EQ(opened[0][0].toString(), land.path);
      EXPECT_EQ(opened[0][1].value<QPixmap>().size(), QSize(240, 160));
    }
  }
}

// A JPEG of `w` x `h` pixels: a dark field with a lighter block in one corner.
Bytes big_jpeg(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(20, 60, 70));
  QPainter(&image).fillRect(0, 0, w / 5, h / 6, QColor(250, 210, 60));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 40);
  return testing::bytes_of(data.toStdString());
}

TEST(FilmStrip, FramesKeepTheirBytesAndPicturesDecodedAtTheFrameSize) {
  const Bytes big = big_jpeg(6000, 4000);
  Host host;
  FilmStrip& strip = *host.strip;
  strip.set_keep(9);
  // Hidden: nothing is decoded.
  for (int i = 0; i < 9; ++i) strip.add(QString("/s/DSC_%1.NEF").arg(i), big);
  ASSERT_EQ(strip.items().size(), 9u);
  EXPECT_EQ(host.steps.waiting(), 0u);
  host.show();
  EXPECT_EQ(host.steps.settle(), 9u);
  for (const FilmStrip::Frame& f : strip.items()) {
    EXPECT_EQ(f.paint.size(), QSize(750, 500));  // an eighth covers a 58 x 39 frame
    EXPECT_EQ(f.jpeg, big);                      // the bytes themselves, not a copy
  }
  // Wider frames still served by an eighth ask for nothing; larger ones ask again.
  host.resize(1200, 240);
  EXPECT_EQ(host.steps.settle(), 0u);
  strip.set_keep(1);
  host.resize(1200, 800);
  EXPECT_EQ(host.steps.settle(), 1u);
  EXPECT_EQ(strip.items().front().paint.size(), QSize(1500, 1000));
  // A preview no larger than its frame is kept at its own size.
  const testing::PhotoFixture land = photo("landscape.jpg");
  strip.add(land.path, land.jpeg);
  EXPECT_EQ(host.steps.settle(), 1u);
  EXPECT_EQ(strip.items().back().paint.size(), QSize(240, 160));
}

TEST(FilmStrip, PhotosFasterThanTheirDecodesLeaveOnlyKeptFramesWaiting) {
  Host host;
  FilmStrip& strip = *host.strip;
  host.show();
  const testing::PhotoFixture land = photo("landscape.jpg");
  for (int i = 0; i < 10; ++i) strip.add(QString("/s/%1.jpg").arg(i), land.jpeg);
  EXPECT_EQ(host.steps.waiting(), 3u);
  // Hidden before they are decoded: none is; shown again, the three ask again.
  host.hide();
  EXPECT_EQ(host.steps.waiting(), 0u);
  EXPECT_EQ(host.steps.settle(), 0u);
  host.show();
  EXPECT_EQ(host.steps.settle(), 3u);
  for (const FilmStrip::Frame& f : strip.items()) EXPECT_FALSE(f.paint.isNull()) << f.path.toStdString();
  // One decoded and on its way back when its frame slides out is dropped.
  strip.add("/s/10.jpg", land.jpeg);
  ASSERT_EQ(host.steps.decoder->run_waiting(), 1u);
  for (int i = 11; i < 14; ++i) strip.add(QString("/s/%1.jpg").arg(i), land.jpeg);
  host.steps.settle();
  EXPECT_EQ(strip.items().front().path, "/s/11.jpg");
  for (const FilmStrip::Frame& f : strip.items()) EXPECT_FALSE(f.paint.isNull()) << f.path.toStdString();
}

// A double-click on a frame of a camera-sized photo hands out a picture decoded
// for the full view's box (the frame's own is far smaller), upright.
TEST(FilmStrip, OpenedCarriesAPictureDecodedForTheFullView) {
  testing::TempDir tmp;
  const testing::PhotoFixture p = testing::camera_photo(tmp, "portrait.jpg", 2000, 3000, 6);
  Host host;
  FilmStrip& strip = *host.strip;
  host.show();
  QSignalSpy opened(&strip, &FilmStrip::opened);
  strip.add(p.path, p.jpeg);
  ASSERT_EQ(host.steps.settle(), 1u);
  EXPECT_EQ(strip.items().front().paint.size(), QSize(250, 375));
  QTest::mouseDClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(500, 60));
  EXPECT_EQ(opened.count(), 0);
  ASSERT_EQ(host.steps.settle(), 1u);
  ASSERT_EQ(opened.count(), 1);
  const QSize box = full_view_box(strip.screen()->availableGeometry().size());
  const QImage picture = opened[0][1].value<QPixmap>().toImage();
  EXPECT_EQ(picture.size(), QSize(2000, 3000).scaled(box, Qt::KeepAspectRatio));
  EXPECT_TRUE(looks_upright(picture));
  EXPECT_LE(testing::mean_difference(picture, testing::full_decode_fitted(p, 6, box)), 2.0);
}

}  // namespace
}  // namespace pivotta
