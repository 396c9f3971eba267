// A run tab's photo as the tab's own handler shows it (show_run_photo): the
// first photo swaps the preview for the film strip. The GUI thread hands the
// photos on and decodes none of them; the preview, hidden from the first photo
// on, decodes none at all. The pictures come later, from the decoder's thread.

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/widgets/film_strip.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/run_group.h"
#include "tests/app/ui/photo_fixtures.h"

namespace pivotta {
namespace {

using testing::photo;

// The lower part of a run tab: the preview above a strip that hides until the
// first photo.
struct RunPhotos : QWidget {
  PreviewLabel* preview = new PreviewLabel(QStringLiteral("Last photo  (double-click to see it full size)"));
  FilmStrip* strip = new FilmStrip;
  RunPhotos() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview, 1);
    layout->addWidget(strip);
    strip->hide();
    resize(900, 500);
  }
};

TEST(RunPhotoDisplay, TheGuiThreadDecodesNoPhotoAndTheHiddenPreviewNone) {
  const testing::PhotoFixture shots[] = {photo("landscape.jpg"), photo("portrait6.jpg"), photo("upside3.jpg")};
  RunPhotos tab;
  tab.show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (const testing::PhotoFixture& p : shots) {
    show_run_photo(tab.preview, tab.strip, p.path, p.jpeg, {});
    EXPECT_TRUE(tab.preview->isHidden());
    EXPECT_FALSE(tab.strip->isHidden());
    // Nothing decoded on the way in: neither the preview's picture nor the new
    // frame's is there yet.
    EXPECT_TRUE(tab.preview->full().isNull()) << p.path.toStdString();
    ASSERT_FALSE(tab.strip->items().empty());
    EXPECT_EQ(tab.strip->items().back().path, p.path);
    EXPECT_TRUE(tab.strip->items().back().paint.isNull()) << p.path.toStdString();
  }
  // The preview keeps the last photo to show should it be shown again.
  EXPECT_EQ(tab.preview->path(), shots[2].path);
}

}  // namespace
}  // namespace pivotta
