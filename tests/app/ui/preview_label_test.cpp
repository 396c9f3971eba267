// The last-photo label: texts and pictures from preview bytes, the fit rule,
// and the modal full-size view with its Escape (the window's STOP).

#include "app/ui/preview_label.h"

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
#include "app/ui/style.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/photo_fixtures.h"

namespace pivotta {
namespace {

using testing::looks_upright;
using testing::photo;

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
    PreviewLabel label;
    label.resize(320, 200);
    label.show();
    label.show_photo(land.path, land.jpeg);
    ASSERT_FALSE(label.pixmap().isNull()) << c.name;
    label.show_photo(c.path, c.jpeg);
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
    PreviewLabel label;
    label.resize(400, 260);
    label.show();
    const testing::PhotoFixture p = photo(c.file);
    label.show_photo(p.path, p.jpeg);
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
  PreviewLabel label;
  label.setMinimumSize(0, 0);  // a tab may lower it
  label.resize(8, 100);
  label.show();
  label.show_photo(p.path, p.jpeg);
  EXPECT_TRUE(label.pixmap().isNull());
  EXPECT_EQ(label.text(), "Last photo");  // the old content stays
  label.resize(100, 8);
  EXPECT_TRUE(label.pixmap().isNull());
  label.resize(9, 9);
  EXPECT_EQ(label.pixmap().size(), QSize(5, 3));
  // Enlarged past its own size, always from the full picture.
  label.resize(604, 404);
  EXPECT_EQ(label.pixmap().size(), QSize(600, 400));
  label.resize(124, 84);
  label.resize(604, 404);
  EXPECT_EQ(label.pixmap().toImage(),
            label.full().scaled(600, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage());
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
  PreviewLabel label;
  label.show_photo(p.path, p.jpeg);
  EXPECT_TRUE(with_view([&] { QTest::mouseDClick(&label, Qt::LeftButton); },
                        [&](FullViewDialog* view) {
                          EXPECT_EQ(view->windowTitle(), "portrait6.jpg");
                          EXPECT_TRUE(view->isModal());
                          const QSize box = full_view_box(label.screen()->availableGeometry().size());
                          const QSize shown = view->picture()->pixmap().size();
                          EXPECT_EQ(shown, QSize(160, 240).scaled(box, Qt::KeepAspectRatio));
                          EXPECT_TRUE(looks_upright(view->picture()->pixmap().toImage()));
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
  label->show_photo(p.path, p.jpeg);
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
  PreviewLabel label;
  label.resize(320, 200);
  label.show();
  label.show_photo(first.path, first.jpeg);
  EXPECT_TRUE(with_view([&] { label.open_full_view(); },
                        [&](FullViewDialog* view) {
                          const QImage before = view->picture()->pixmap().toImage();
                          label.show_photo(next.path, next.jpeg);
                          QCoreApplication::processEvents();
                          EXPECT_EQ(label.full().size(), QSize(240, 160));
                          EXPECT_EQ(label.path(), next.path);
                          EXPECT_EQ(view->picture()->pixmap().toImage(), before);
                          EXPECT_EQ(view->windowTitle(), "portrait6.jpg");
                        }));
}

}  // namespace
}  // namespace pivotta
