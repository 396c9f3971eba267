// The last-photo label: texts and pictures from preview bytes, the fit rule,
// decoding at the size shown off the GUI thread (nothing while hidden, the
// newest photo first), and the modal full-size view with its Escape (the
// window's STOP). The decoder is one the test steps (decode_steps.h).

#include "app/ui/widgets/preview_label.h"

#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/core/palette.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/decode_steps.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/large_photos.h"
#include "tests/app/ui/photo_fixtures.h"

namespace pivotta {
namespace {

using testing::DecodeSteps;
using testing::looks_upright;
using testing::photo;

// A label that decodes through `steps`.
struct Stepped {
  DecodeSteps steps;
  PreviewLabel label;
  explicit Stepped(const QString& text = "Last photo") : label(text) { label.set_decoder(steps.decoder); }
};

FullViewDialog* open_view() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* view = qobject_cast<FullViewDialog*>(w);
    if (view && view->isVisible()) return view;
  }
  return nullptr;
}

// Calls `open` (which should run the modal view) and, once the view shows,
// `act` on it; a view still open after `act` is closed, so no test hangs.
// Returns whether a view opened.
bool with_view(const std::function<void()>& open, const std::function<void(FullViewDialog*)>& act) {
  bool opened = false;
  QTimer timer;
  // Looks on every pass of the event loop until the view shows.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    FullViewDialog* view = open_view();
    if (!view || opened) return;
    opened = true;
    timer.stop();
    act(view);
    if (view->isVisible()) view->reject();
  });
  timer.start(0);
  open();
  return opened;
}

TEST(PreviewLabel, StartsWithItsTextAndLook) {
  PreviewLabel label;
  EXPECT_EQ(label.text(), "Last photo");
  EXPECT_EQ(label.objectName(), "canvas");
  EXPECT_EQ(label.alignment(), Qt::AlignCenter);
  EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  EXPECT_EQ(label.sizePolicy().verticalPolicy(), QSizePolicy::Ignored);
  EXPECT_EQ(label.minimumSize(), QSize(160, 90));
  EXPECT_EQ(label.toolTip(), "Double-click to see the photo full size");
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_TRUE(label.full().isNull());
  EXPECT_TRUE(label.path().isEmpty());
  PreviewLabel tab_label("Last frame  (double-click to see it full size)");
  EXPECT_EQ(tab_label.text(), "Last frame  (double-click to see it full size)");
}

TEST(PreviewLabel, PhotosWithoutAPictureShowTheirFileName) {
  const testing::PhotoFixture land = photo("landscape.jpg");
  const struct {
    const char* name;
    QString path;
    Bytes jpeg;
    QString text;
  } cases[] = {
      {"no bytes", "/photos/DSC_0001.NEF", nullptr, "DSC_0001.NEF"},
      {"empty bytes", "/photos/DSC_0002.NEF", testing::bytes_of(""), "DSC_0002.NEF"},
      {"bytes that are no picture", "/photos/DSC_0003.jpg", testing::bytes_of("<html>not a jpeg</html>"),
       "DSC_0003.jpg"},
      {"no path, no bytes", "", nullptr, ""},
      {"a name that looks like markup", "/photos/<b>bold<b> & co.jpg", nullptr, "<b>bold<b> & co.jpg"},
  };
  for (const auto& c : cases) {
    Stepped t;
    PreviewLabel& label = t.label;
    label.resize(320, 200);
    label.show();
    label.show_photo(land.path, land.jpeg);
    t.steps.settle();
    ASSERT_FALSE(label.pixmap().isNull()) << c.name;
    label.show_photo(c.path, c.jpeg);
    // Bytes are looked at by the decoder; without any the name shows at once.
    EXPECT_EQ(t.steps.settle(), c.jpeg && !c.jpeg->empty() ? 1u : 0u) << c.name;
    EXPECT_EQ(label.text(), c.text) << c.name;
    EXPECT_TRUE(label.pixmap().isNull()) << c.name;  // the picture before is gone
    EXPECT_TRUE(label.full().isNull()) << c.name;
    EXPECT_EQ(label.path(), c.path) << c.name;
    EXPECT_EQ(label.textFormat(), Qt::PlainText) << c.name;
    if (c.jpeg && !c.jpeg->empty()) testing::grab(&label, "preview_label_undecodable");
    // A double-click with no picture opens nothing.
    EXPECT_FALSE(with_view([&] { QTest::mouseDClick(&label, Qt::LeftButton); }, [](FullViewDialog*) {}))
        << c.name;
  }
}

TEST(PreviewLabel, LandscapeAndPortraitPhotosShowUpright) {
  const struct {
    const char* file;
    QSize full;
    QSize shown;  // fitted into 396 x 256
  } cases[] = {
      {"landscape.jpg", {240, 160}, {384, 256}},
      {"portrait6.jpg", {160, 240}, {170, 256}},
      {"portrait_mm.nef", {160, 240}, {170, 256}},
  };
  for (const auto& c : cases) {
    Stepped t;
    PreviewLabel& label = t.label;
    label.resize(400, 260);
    label.show();
    const testing::PhotoFixture p = photo(c.file);
    label.show_photo(p.path, p.jpeg);
    ASSERT_EQ(t.steps.settle(), 1u) << c.file;
    EXPECT_EQ(label.full().size(), c.full) << c.file;
    EXPECT_EQ(label.pixmap().size(), c.shown) << c.file;
    EXPECT_TRUE(looks_upright(label.pixmap().toImage())) << c.file;
    const QImage image = testing::grab(&label, QString("preview_label_%1").arg(c.file).replace('.', '_'));
    // Centred on the canvas, with its border.
    const int left = (400 - c.shown.width()) / 2, top = (260 - c.shown.height()) / 2;
    EXPECT_TRUE(looks_upright(image, left, top, c.shown.width(), c.shown.height())) << c.file;
    EXPECT_EQ(testing::colour_at(image, 0, 130), testing::hex(qcolor(C_TEAL_RULE))) << c.file;
  }
}

TEST(PreviewLabel, APictureIsFittedOnceTheLabelIsLargerThanEightPixels) {
  const testing::PhotoFixture p = photo("landscape.jpg");
  Stepped t;
  PreviewLabel& label = t.label;
  label.setMinimumSize(0, 0);  // a tab may lower it
  label.resize(8, 100);
  label.show();
  label.show_photo(p.path, p.jpeg);
  EXPECT_EQ(t.steps.settle(), 0u);  // nothing to fit into yet
  EXPECT_TRUE(label.pixmap().isNull());
  EXPECT_EQ(label.text(), "Last photo");  // the old content stays
  label.resize(100, 8);
  EXPECT_EQ(t.steps.settle(), 0u);
  EXPECT_TRUE(label.pixmap().isNull());
  label.resize(9, 9);
  ASSERT_EQ(t.steps.settle(), 1u);
  EXPECT_EQ(label.pixmap().size(), QSize(5, 3));
  // Decoded at an eighth, the least that covers 5 x 5.
  EXPECT_EQ(label.full().size(), QSize(30, 20));
  // Growing past what it holds: the picture enlarged at once, then decoded
  // again at the size that covers the label (here the whole photo).
  label.resize(604, 404);
  EXPECT_EQ(label.pixmap().size(), QSize(600, 400));
  ASSERT_EQ(t.steps.settle(), 1u);
  EXPECT_EQ(label.full().size(), QSize(240, 160));
  EXPECT_EQ(label.pixmap().size(), QSize(600, 400));
  // Enlarged past its own size, always from the decoded picture, never from
  // the copy shown; the whole photo is not decoded again.
  label.resize(124, 84);
  label.resize(604, 404);
  EXPECT_EQ(t.steps.settle(), 0u);
  EXPECT_EQ(label.pixmap().toImage(),
            label.full().scaled(600, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
}

TEST(PreviewLabel, AHiddenLabelDecodesNothingAndTheLastPhotoOnceShown) {
  const testing::PhotoFixture land = photo("landscape.jpg");
  const testing::PhotoFixture six = photo("portrait6.jpg");
  const testing::PhotoFixture eight = photo("portrait8.jpg");
  Stepped t;
  PreviewLabel& label = t.label;
  label.resize(400, 260);
  for (const auto* p : {&land, &six, &eight}) label.show_photo(p->path, p->jpeg);
  EXPECT_EQ(t.steps.waiting(), 0u);
  EXPECT_EQ(t.steps.settle(), 0u);
  EXPECT_EQ(label.text(), "Last photo");
  EXPECT_EQ(label.path(), eight.path);
  // Shown: the last photo, once.
  label.show();
  EXPECT_EQ(t.steps.waiting(), 1u);
  EXPECT_EQ(t.steps.settle(), 1u);
  EXPECT_EQ(label.full().size(), QSize(160, 240));
  EXPECT_TRUE(looks_upright(label.pixmap().toImage()));
  // Hidden again, as a run tab hides it when its film strip shows.
  label.hide();
  label.show_photo(land.path, land.jpeg);
  EXPECT_EQ(t.steps.settle(), 0u);
  label.show();
  EXPECT_EQ(t.steps.settle(), 1u);
  EXPECT_EQ(label.full().size(), QSize(240, 160));
  // A request made while shown goes when the label hides before it is decoded.
  label.show_photo(six.path, six.jpeg);
  EXPECT_EQ(t.steps.waiting(), 1u);
  label.hide();
  EXPECT_EQ(t.steps.waiting(), 0u);
  EXPECT_EQ(t.steps.settle(), 0u);
}

TEST(PreviewLabel, PhotosFasterThanTheirDecodesLeaveOnlyTheNewestWaiting) {
  const testing::PhotoFixture land = photo("landscape.jpg");
  const testing::PhotoFixture six = photo("portrait6.jpg");
  const testing::PhotoFixture upside = photo("upside3.jpg");
  Stepped t;
  PreviewLabel& label = t.label;
  label.resize(400, 260);
  label.show();
  for (int i = 0; i < 4; ++i) label.show_photo(i % 2 ? six.path : land.path, i % 2 ? six.jpeg : land.jpeg);
  label.show_photo(upside.path, upside.jpeg);
  EXPECT_EQ(t.steps.waiting(), 1u);
  EXPECT_EQ(t.steps.settle(), 1u);
  EXPECT_EQ(label.path(), upside.path);
  EXPECT_TRUE(looks_upright(label.pixmap().toImage()));
  // A photo's decode already under way still shows while the next one waits.
  label.show_photo(six.path, six.jpeg);
  ASSERT_EQ(t.steps.decoder->run_waiting(), 1u);  // decoded, on its way back
  label.show_photo(land.path, land.jpeg);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_EQ(label.full().size(), QSize(160, 240));
  EXPECT_EQ(t.steps.waiting(), 1u);
  EXPECT_EQ(t.steps.settle(), 1u);
  EXPECT_EQ(label.full().size(), QSize(240, 160));
  // One on its way back when a photo without a picture came stays unseen.
  label.show_photo(six.path, six.jpeg);
  ASSERT_EQ(t.steps.decoder->run_waiting(), 1u);
  label.show_photo("/s/DSC_0009.NEF", nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  EXPECT_EQ(label.text(), "DSC_0009.NEF");
  EXPECT_TRUE(label.pixmap().isNull());
  EXPECT_TRUE(label.full().isNull());
}

// A camera's photo is decoded at the least size that covers the label (the
// turn applied to that small picture), and looks as the whole photo decoded
// and scaled did; the full view decodes it again for its own box.
TEST(PreviewLabel, ACameraSizedPhotoIsDecodedAtTheSizeItIsShown) {
  testing::TempDir tmp;
  const struct {
    const char* name;
    int w, h, orientation;
    QSize decoded;  // for a label of 400 x 260 (a box of 396 x 256)
    QSize shown;
  } cases[] = {
      {"landscape", 3000, 2000, 1, {750, 500}, {384, 256}},
      {"portrait, orientation 6", 2000, 3000, 6, {250, 375}, {170, 256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::PhotoFixture p =
        testing::camera_photo(tmp, std::string(c.name) + ".jpg", c.w, c.h, c.orientation);
    Stepped t;
    PreviewLabel& label = t.label;
    label.resize(400, 260);
    label.show();
    label.show_photo(p.path, p.jpeg);
    ASSERT_EQ(t.steps.settle(), 1u);
    EXPECT_EQ(label.full().size(), c.decoded);
    ASSERT_EQ(label.pixmap().size(), c.shown);
    EXPECT_TRUE(looks_upright(label.pixmap().toImage()));
    const QImage before = testing::full_decode_fitted(p, c.orientation, QSize(396, 256));
    EXPECT_LE(testing::mean_difference(label.pixmap().toImage(), before), 2.0);
    EXPECT_TRUE(with_view([&] { label.open_full_view(); },
                          [&](FullViewDialog* view) {
                            // Decoded again when the label's picture is too small for the view.
                            const QSize fit = label.full().size().scaled(view->box(), Qt::KeepAspectRatio);
                            EXPECT_EQ(t.steps.settle(), fit.width() > label.full().width() ? 1u : 0u);
                            const QImage shown = view->picture()->pixmap().toImage();
                            EXPECT_EQ(shown.size(), QSize(c.w, c.h).scaled(view->box(), Qt::KeepAspectRatio));
                            EXPECT_TRUE(looks_upright(shown));
                            EXPECT_LE(testing::mean_difference(
                                          shown, testing::full_decode_fitted(p, c.orientation, view->box())),
                                      2.0);
                          }));
  }
}

TEST(PreviewLabel, AReadyPictureIsShownAsItIs) {
  const testing::PhotoFixture p = photo("portrait6.jpg");
  PreviewLabel label;
  label.resize(300, 200);
  label.show();
  // A film strip's frame is upright already: nothing is turned again.
  const QPixmap stored = QPixmap::fromImage(QImage::fromData(QByteArray::fromStdString(*p.jpeg)));
  label.show_pixmap(p.path, stored);
  EXPECT_EQ(label.full().cacheKey(), stored.cacheKey());
  EXPECT_EQ(label.pixmap().size(), QSize(294, 196));
  label.show_pixmap(p.path, QPixmap());
  EXPECT_EQ(label.text(), "portrait6.jpg");
  EXPECT_TRUE(label.pixmap().isNull());
  label.show_pixmap({}, QPixmap());
  EXPECT_EQ(label.text(), "");
}

TEST(FullView, BoxTitleAndNote) {
  const struct {
    QSize available, box;
  } boxes[] = {{{1920, 1040}, {1689, 852}},  {{800, 600}, {704, 491}},   {{1000, 1000}, {880, 820}},
               {{2560, 1400}, {2252, 1148}}, {{1366, 728}, {1202, 596}}, {{0, 0}, {0, 0}}};
  for (const auto& b : boxes) EXPECT_EQ(full_view_box(b.available), b.box);
  EXPECT_EQ(full_view_title(""), "Photo");
  EXPECT_EQ(full_view_title("/photos/session/DSC_0042.NEF"), "DSC_0042.NEF");

  const testing::PhotoFixture p = photo("portrait6.jpg");
  Stepped t;
  PreviewLabel& label = t.label;
  label.show_photo(p.path, p.jpeg);  // never shown: nothing decoded for the label
  EXPECT_EQ(t.steps.waiting(), 0u);
  EXPECT_TRUE(with_view([&] { QTest::mouseDClick(&label, Qt::LeftButton); },
                        [&](FullViewDialog* view) {
                          // The view asks for its own picture and shows it when it comes.
                          EXPECT_TRUE(view->picture()->pixmap().isNull());
                          EXPECT_EQ(t.steps.settle(), 1u);
                          EXPECT_EQ(view->windowTitle(), "portrait6.jpg");
                          EXPECT_TRUE(view->isModal());
                          const QSize box = full_view_box(label.screen()->availableGeometry().size());
                          const QSize shown = view->picture()->pixmap().size();
                          EXPECT_EQ(shown, QSize(160, 240).scaled(box, Qt::KeepAspectRatio));
                          EXPECT_TRUE(looks_upright(view->picture()->pixmap().toImage()));
                          // The open view grew to show the picture that came after it opened.
                          EXPECT_TRUE(view->contentsRect().contains(view->picture()->geometry()));
                          EXPECT_GE(view->picture()->height(), shown.height());
                          EXPECT_GE(view->picture()->width(), shown.width());
                          EXPECT_EQ(view->picture()->objectName(), "canvas");
                          const auto* note = view->findChild<QLabel*>("hint");
                          ASSERT_NE(note, nullptr);
                          EXPECT_EQ(note->text(),
                                    "This is the camera's embedded preview, not the full raw file.");
                          testing::grab(view, "full_view_portrait");
                        }));
  label.show_photo("", p.jpeg);
  EXPECT_TRUE(with_view([&] { label.open_full_view(); },
                        [&](FullViewDialog* view) { EXPECT_EQ(view->windowTitle(), "Photo"); }));
}

TEST(FullView, EscapeRunsTheStopOnceAndCloses) {
  const testing::PhotoFixture p = photo("landscape.jpg");
  const QPixmap pm = QPixmap::fromImage(QImage::fromData(QByteArray::fromStdString(*p.jpeg)));
  const struct {
    const char* name;
    bool with_stop;
    Qt::Key key;
    bool closes;
    int stops;
  } cases[] = {
      {"Escape", true, Qt::Key_Escape, true, 1},
      {"another key", true, Qt::Key_Space, false, 0},
      {"a letter", true, Qt::Key_S, false, 0},
      {"Return", true, Qt::Key_Return, false, 0},
      {"Escape without a stop", false, Qt::Key_Escape, true, 0},
  };
  for (const auto& c : cases) {
    int stops = 0;
    FullViewDialog view(pm, p.path, {300, 200});
    if (c.with_stop) view.set_stop_action([&] { ++stops; });
    view.show();
    QTest::keyClick(&view, c.key);
    EXPECT_EQ(stops, c.stops) << c.name;
    EXPECT_EQ(view.isVisible(), !c.closes) << c.name;
    if (c.closes) {
      EXPECT_EQ(view.result(), QDialog::Rejected) << c.name;
    }
  }
  // Closing by the title bar runs no STOP.
  int stops = 0;
  FullViewDialog view(pm, p.path, {300, 200});
  view.set_stop_action([&] { ++stops; });
  view.show();
  view.close();
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(stops, 0);
}

TEST(FullView, EscapeIsNotTakenByTheWindowsStopShortcut) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new PreviewLabel;
  layout->addWidget(label);
  int stops = 0, shortcuts = 0;
  label->set_stop_action([&] { ++stops; });
  QShortcut stop_key(QKeySequence(Qt::Key_Escape), &window);
  stop_key.setContext(Qt::ApplicationShortcut);
  QObject::connect(&stop_key, &QShortcut::activated, [&] { ++shortcuts; });
  window.show();
  const testing::PhotoFixture p = photo("landscape.jpg");
  DecodeSteps steps;
  label->set_decoder(steps.decoder);
  label->show_photo(p.path, p.jpeg);
  steps.settle();
  EXPECT_TRUE(with_view([&] { label->open_full_view(); },
                        [&](FullViewDialog* view) {
                          EXPECT_EQ(view->parentWidget(), &window);
                          testing::grab(view, "full_view_landscape");
                          QTest::keyClick(view, Qt::Key_Escape);
                          EXPECT_FALSE(view->isVisible());
                        }));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(shortcuts, 0);
  EXPECT_EQ(open_view(), nullptr);
}

TEST(FullView, APhotoArrivingWhileOpenChangesTheLabelOnly) {
  const testing::PhotoFixture first = photo("portrait6.jpg");
  const testing::PhotoFixture next = photo("landscape.jpg");
  Stepped t;
  PreviewLabel& label = t.label;
  label.resize(320, 200);
  label.show();
  label.show_photo(first.path, first.jpeg);
  t.steps.settle();
  EXPECT_TRUE(with_view([&] { label.open_full_view(); },
                        [&](FullViewDialog* view) {
                          t.steps.settle();  // the view's own picture
                          const QImage before = view->picture()->pixmap().toImage();
                          ASSERT_FALSE(before.isNull());
                          label.show_photo(next.path, next.jpeg);
                          t.steps.settle();
                          EXPECT_EQ(label.full().size(), QSize(240, 160));
                          EXPECT_EQ(label.path(), next.path);
                          EXPECT_EQ(view->picture()->pixmap().toImage(), before);
                          EXPECT_EQ(view->windowTitle(), "portrait6.jpg");
                        }));
}

}  // namespace
}  // namespace pivotta
