// The window icon from the program's assets folder.
#include "tests/support/source_paths.h"
#include "app/ui/shell/app_icon.h"

#include <QImage>

#include <gtest/gtest.h>

#include "app/core/paths.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path SHIPPED_ICON = fs::path(::pivotta::testing::test_data_dir()) / ".." / ".." / "app" / "assets" / "Kelvane_icon.ico";

void place(const TempDir& tmp, const fs::path& source) {
  fs::create_directories(icon_file(tmp.path()).parent_path());
  fs::copy_file(source, icon_file(tmp.path()));
}

TEST(AppIcon, TheShippedIconOffersEverySize) {
  TempDir tmp;
  place(tmp, SHIPPED_ICON);
  const QIcon icon = app_icon(tmp.path());
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (const int side : {16, 32, 48, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
  }
  const QImage image = icon.pixmap(QSize(48, 48)).toImage();
  EXPECT_EQ(image.size(), QSize(48, 48));
  // Opaque in the middle, clear in the corner: a real picture, not an empty one.
  EXPECT_EQ(qAlpha(image.pixel(24, 24)), 255);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// The program reads its icon file itself (no plugin at start); at every size
// the file holds, the icon shows what Qt's own icon reader makes of the file,
// pixel for pixel.
TEST(AppIcon, EverySizeOfTheShippedIconAsQtsIconReaderShowsIt) {
  TempDir tmp;
  place(tmp, SHIPPED_ICON);
  const QIcon ours = app_icon(tmp.path());
  const QIcon theirs(path_to_qstring(SHIPPED_ICON));
  ASSERT_EQ(theirs.availableSizes().size(), 7);
  EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
  for (const QSize& size : theirs.availableSizes()) {
    EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << size.width();
  }
}

TEST(AppIcon, AnIconFileThatIsReallyAnImageStillGivesAnIcon) {
  TempDir tmp;
  QImage png(32, 32, QImage::Format_ARGB32);
  png.fill(qRgba(12, 156, 169, 255));
  const fs::path source = tmp / "real.png";
  ASSERT_TRUE(png.save(path_to_qstring(source), "PNG"));
  place(tmp, source);
  const QIcon icon = app_icon(tmp.path());
  EXPECT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(QSize(32, 32)).isNull());
}

TEST(AppIcon, AMissingOrUnreadableFileGivesAnEmptyIconAndNoError) {
  TempDir tmp;
  EXPECT_TRUE(app_icon(tmp.path()).isNull());
  const fs::path junk = tmp.write("junk.bin", "not a picture at all");
  place(tmp, junk);
  const QIcon icon = app_icon(tmp.path());
  EXPECT_TRUE(icon.pixmap(QSize(32, 32)).isNull());
}

}  // namespace
}  // namespace pivotta
